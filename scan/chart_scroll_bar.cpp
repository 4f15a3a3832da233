#include "scan/chart_scroll_bar.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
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
    initStyleOption(&lookOption_);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &lookOption_, QStyle::SC_ScrollBarSlider,
                                    this),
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

bool ChartScrollBar::CachedPictures(const QStyleOptionSlider& option) {
    // Hover and press light up one part; those rare moments go to the style.
    // The pictures are known to match Fusion's drawing only (the program's style).
    if (option.activeSubControls != QStyle::SC_None || isSliderDown() || underMouse() ||
        style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QRect thumb =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (!thumb.isValid() || thumb.width() < 2 * kThumbEnd + 1 || orientation() != Qt::Horizontal) {
        return false;
    }
    // The thumb's edge blends with what is next to it: the groove, or an end of the groove.
    const QRect groove =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    const PictureKey key{size(),
                         static_cast<int>(option.state),
                         palette().cacheKey(),
                         sliderPosition() == minimum(),
                         sliderPosition() == maximum(),
                         thumb.left() - kThumbMargin <= groove.left(),
                         thumb.right() + kThumbMargin >= groove.right(),
                         devicePixelRatioF(),
                         style(),
                         layoutDirection()};
    if (key == pictureKey_ && !groove_.isNull()) {
        return true;
    }
    const auto draw = [&](QStyle::SubControls parts) {
        QPixmap picture(size() * key.ratio);
        picture.setDevicePixelRatio(key.ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        QStyleOptionSlider drawn = option;
        drawn.subControls = parts;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &drawn, &painter, this);
        return picture;
    };
    groove_ = draw(QStyle::SubControls(QStyle::SC_All).setFlag(QStyle::SC_ScrollBarSlider, false));
    // The thumb as drawn over the groove (its rounded corners blend with it), with the column
    // right of it that Fusion's thumb frame takes.
    const QRect area = ThumbArea(thumb);
    thumb_ = draw(QStyle::SC_All).copy(QRect(area.topLeft() * key.ratio, area.size() * key.ratio));
    thumb_.setDevicePixelRatio(key.ratio);
    pictureKey_ = key;
    return true;
}

void ChartScrollBar::paintEvent(QPaintEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    if (!CachedPictures(option)) {
        QScrollBar::paintEvent(event);
        return;
    }
    const QRect thumb =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Every pixel from one picture: the thumb's holds the groove under it already, and its
    // blended corners would blend twice over the groove's.
    QPainter painter(this);
    const QRegion groove = event->region() - ThumbArea(thumb);
    if (!groove.isEmpty()) {
        painter.setClipRegion(groove);
        painter.drawPixmap(0, 0, groove_);
    }
    painter.setClipRegion(event->region());
    DrawThumb(painter, thumb);
}

QRect ChartScrollBar::ThumbArea(const QRect& thumb) const {
    return thumb.adjusted(-1, -1, 1, 1).intersected(rect());
}

void ChartScrollBar::DrawThumb(QPainter& painter, const QRect& thumb) const {
    const QRect area = ThumbArea(thumb);
    const qreal ratio = thumb_.devicePixelRatio();
    const int drawn = qRound(thumb_.width() / ratio);
    const int end = std::min(kThumbEnd, drawn / 2);
    const auto piece = [&](int x, int width, int from, int fromWidth) {
        painter.drawPixmap(QRectF(x, area.top(), width, area.height()), thumb_,
                           QRectF(from * ratio, 0, fromWidth * ratio, thumb_.height()));
    };
    piece(area.left(), end, 0, end);
    piece(area.left() + end, area.width() - 2 * end, end, 1);
    piece(area.right() + 1 - end, end, drawn - end, end);
}
