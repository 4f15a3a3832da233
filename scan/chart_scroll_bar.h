#pragma once

#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>

// The chart's horizontal scroll bar. Like the platform's scroll bar it does not move itself:
// every action of the user (arrows, page clicks, dragging the thumb, Home/End, the wheel)
// is posted to the notify window as a ChartScrollEvent with the scroll code and the thumb
// position, and the window sets the position it decides on.
//
// The chart sets range and position with every sample, but on a long history the thumb moves
// by a pixel only every few dozen samples; the bar repaints only when its look changes, and
// when only the thumb moved, only where the thumb was and is, since drawing a styled scroll
// bar whole costs more than the chart's own drawing of a sample. At rest (no part of it under
// the pointer or pressed) it paints from two pictures the style drew once per look: the bar
// without its thumb, and the thumb, so a thumb that moved costs two copies, not the style.
class ChartScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit ChartScrollBar(QWidget* parent = nullptr);

    // Nothing is posted until both are set.
    void SetNotify(QObject* window, int message);

    // Range 0 to limit, page and position in one step, repainted once if they look different.
    void SetState(int limit, int page, int position);
    // While held, changes do not repaint the bar; the last release repaints it once if it
    // looks different from what it showed.
    void Hold() { ++held_; }
    void Release();
    // How often the bar asked to be repainted.
    int repaintsAsked() const { return repaintsAsked_; }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the bar's picture depends on besides its size and the mouse.
    struct Look {
        QRect thumb;
        bool atMinimum;
        bool atMaximum;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const;
    // The style's option for CurrentLook, kept: made afresh for every sample, its default
    // palette and font cost more than the thumb's geometry.
    mutable QStyleOptionSlider lookOption_;
    // Pixels round the thumb that a style may draw with it (a frame, a shadow).
    static constexpr int kThumbMargin = 2;
    void OnAction(int action);
    // The two pictures for the bar's state now; false where the style must paint it.
    bool CachedPictures(const QStyleOptionSlider& option);
    void Post(int code, int thumb);

    QPointer<QObject> notify_;
    int message_ = 0;
    Look shown_{};
    int held_ = 0;
    int repaintsAsked_ = 0;
    // What the pictures were drawn for: everything of the option but the thumb's place.
    struct PictureKey {
        QSize size;
        int state = 0;
        qint64 palette = 0;
        bool atMinimum = false;
        bool atMaximum = false;
        bool thumbAtStart = false;
        bool thumbAtEnd = false;
        qreal ratio = 0;
        const QStyle* style = nullptr;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const PictureKey&) const = default;
    };
    PictureKey pictureKey_;
    QPixmap groove_;  // the bar as the style draws it without a thumb
    QPixmap thumb_;   // the thumb's rectangle as the style drew it at one length
    // Columns at each end of the thumb that are its own; those between are all alike, so a
    // thumb of another length is the ends and the middle column stretched.
    static constexpr int kThumbEnd = 6;
    void DrawThumb(QPainter& painter, const QRect& thumb) const;
    // The pixels a thumb's picture covers.
    QRect ThumbArea(const QRect& thumb) const;
};
