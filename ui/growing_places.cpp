#include "ui/growing_places.h"

#include <cmath>

namespace {

// The pixels of extra room that a share of it gives, rounded.
int ShareOfExtra(double share, int extra) {
    return static_cast<int>(std::lround(share * extra));
}

}  // namespace

void GrowingPlaces::Add(QWidget* control, Share share) {
    entries_.push_back({control, share, control->geometry()});
}

void GrowingPlaces::TakeDefaults(QSize size) {
    defaultSize_ = size;
    for (Entry& entry : entries_) {
        if (entry.control != nullptr) {
            entry.place = entry.control->geometry();
        }
    }
}

QRect GrowingPlaces::Grown(const QRect& place, QSize extra, const Share& share) {
    const int w = std::max(extra.width(), 0);
    const int h = std::max(extra.height(), 0);
    // Edges from the same shares land on the same pixels, so controls that met still meet.
    const int left = place.left() + ShareOfExtra(share.left, w);
    const int top = place.top() + ShareOfExtra(share.top, h);
    const int right = place.left() + place.width() + ShareOfExtra(share.right, w);
    const int bottom = place.top() + place.height() + ShareOfExtra(share.bottom, h);
    return QRect(left, top, right - left, bottom - top);
}

void GrowingPlaces::Apply(QSize size) const {
    if (!HasDefaults()) {
        return;
    }
    const QSize extra = size - defaultSize_;
    for (const Entry& entry : entries_) {
        if (entry.control != nullptr) {
            const QRect place = Grown(entry.place, extra, entry.share);
            if (entry.control->geometry() != place) {
                entry.control->setGeometry(place);
            }
        }
    }
}
