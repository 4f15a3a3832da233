#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

// Where a window's or a page's controls stand when it is made larger than its default size.
// Every control keeps the geometry it has in the default layout; each of its four edges moves
// by a share (0 to 1) of the extra width or height. A control that fills the room takes
// {0, 0, 1, 1}, one that follows the bottom-right corner {1, 1, 1, 1}. Controls whose edges
// take the same share meet as they do in the default layout, so neighbours keep their places
// relative to each other. At the default size, or below it, every control stands exactly
// where the default layout put it.
class GrowingPlaces {
public:
    struct Share {
        double left;
        double top;
        double right;
        double bottom;
    };
    static constexpr Share kStays{0, 0, 0, 0};
    static constexpr Share kFills{0, 0, 1, 1};
    static constexpr Share kFollowsBottom{0, 1, 0, 1};
    static constexpr Share kFollowsRight{1, 0, 1, 0};
    static constexpr Share kFollowsCorner{1, 1, 1, 1};

    // The control's edges take these shares; its default geometry is taken by TakeDefaults.
    void Add(QWidget* control, Share share);
    // The present size and the controls' present geometries are the default layout from now
    // on. Nothing is placed before this is called.
    void TakeDefaults(QSize size);
    bool HasDefaults() const { return defaultSize_.isValid(); }
    QSize defaultSize() const { return defaultSize_; }
    // Places every control for the size.
    void Apply(QSize size) const;

    // The default geometry grown by the shares of extra (which is at least 0 each way).
    static QRect Grown(const QRect& place, QSize extra, const Share& share);

private:
    struct Entry {
        QPointer<QWidget> control;
        Share share;
        QRect place;
    };
    std::vector<Entry> entries_;
    QSize defaultSize_;
};
