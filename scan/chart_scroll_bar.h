#pragma once

#include <QPointer>
#include <QScrollBar>

// The chart's horizontal scroll bar. Like the platform's scroll bar it does not move itself:
// every action of the user (arrows, page clicks, dragging the thumb, Home/End, the wheel)
// is posted to the notify window as a ChartScrollEvent with the scroll code and the thumb
// position, and the window sets the position it decides on.
//
// The chart sets range and position with every sample, but on a long history the thumb moves
// by a pixel only every few dozen samples; the bar repaints only when its look changes, and
// when only the thumb moved, only where the thumb was and is, since drawing a styled scroll
// bar whole costs more than the chart's own drawing of a sample.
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

private:
    // What the bar's picture depends on besides its size and the mouse.
    struct Look {
        QRect thumb;
        bool atMinimum;
        bool atMaximum;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const;
    // Pixels round the thumb that a style may draw with it (a frame, a shadow).
    static constexpr int kThumbMargin = 2;
    void OnAction(int action);
    void Post(int code, int thumb);

    QPointer<QObject> notify_;
    int message_ = 0;
    Look shown_{};
    int held_ = 0;
    int repaintsAsked_ = 0;
};
