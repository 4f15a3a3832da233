#pragma once

#include <QPointer>
#include <QScrollBar>

// The chart's horizontal scroll bar. Like the platform's scroll bar it does not move itself:
// every action of the user (arrows, page clicks, dragging the thumb, Home/End, the wheel)
// is posted to the notify window as a ChartScrollEvent with the scroll code and the thumb
// position, and the window sets the position it decides on.
class ChartScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit ChartScrollBar(QWidget* parent = nullptr);

    // Nothing is posted until both are set.
    void SetNotify(QObject* window, int message);

private:
    void OnAction(int action);
    void Post(int code, int thumb);

    QPointer<QObject> notify_;
    int message_ = 0;
};
