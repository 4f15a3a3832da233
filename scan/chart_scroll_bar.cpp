#include "scan/chart_scroll_bar.h"

#include <QCoreApplication>
#include <QStyle>
#include <QStyleOptionSlider>

#include "scan/chart_scroll_event.h"
#include "scan/chart_scroll_rules.h"

ChartScrollBar::ChartScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    connect(this, &QAbstractSlider::actionTriggered, this, &ChartScrollBar::OnAction);
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        Post(SB_THUMBPOSITION, sliderPosition());
        Post(SB_ENDSCROLL, 0);
    });
}

void ChartScrollBar::SetNotify(QObject* window, int message) {
    notify_ = window;
    message_ = message;
}

void ChartScrollBar::OnAction(int action) {
    // The position the action asks for; the bar itself goes back to where it was.
    const int thumb = sliderPosition();
    setSliderPosition(value());
    switch (action) {
        case SliderSingleStepSub:
            Post(SB_LINELEFT, thumb);
            break;
        case SliderSingleStepAdd:
            Post(SB_LINERIGHT, thumb);
            break;
        case SliderPageStepSub:
            Post(SB_PAGELEFT, thumb);
            break;
        case SliderPageStepAdd:
            Post(SB_PAGERIGHT, thumb);
            break;
        case SliderMove:
            Post(SB_THUMBTRACK, thumb);
            break;
        case SliderToMinimum:
            Post(SB_LEFT, thumb);
            break;
        case SliderToMaximum:
            Post(SB_RIGHT, thumb);
            break;
        default:
            break;
    }
}

void ChartScrollBar::Post(int code, int thumb) {
    if (notify_ != nullptr && message_ != 0) {
        QCoreApplication::postEvent(notify_, new ChartScrollEvent(message_, code, thumb));
    }
}

ChartScrollBar::Look ChartScrollBar::CurrentLook() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        sliderPosition() == minimum(), sliderPosition() == maximum()};
}

void ChartScrollBar::SetState(int limit, int page, int position) {
    Hold();
    setRange(0, limit);
    setPageStep(page);
    setValue(position);
    Release();
}

void ChartScrollBar::Release() {
    if (--held_ == 0) {
        sliderChange(SliderValueChange);
    }
}

void ChartScrollBar::sliderChange(SliderChange change) {
    if (held_ > 0) {
        return;
    }
    const Look look = CurrentLook();
    if (change != SliderOrientationChange && look == shown_) {
        return;
    }
    // The thumb moved or changed its length, nothing else: only what it covered and covers
    // now (with the margin a style draws round it) looks different.
    const bool thumbOnly = change != SliderOrientationChange && shown_.thumb.isValid() &&
                           look.thumb.isValid() && look.atMinimum == shown_.atMinimum &&
                           look.atMaximum == shown_.atMaximum;
    const QRect dirty = shown_.thumb.united(look.thumb)
                            .adjusted(-kThumbMargin, -kThumbMargin, kThumbMargin, kThumbMargin);
    shown_ = look;
    ++repaintsAsked_;
    if (thumbOnly) {
        update(dirty);
        return;
    }
    QScrollBar::sliderChange(change);
}
