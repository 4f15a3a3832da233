/*
 * Turns rows of a control table into placed Qt widgets. The constructor measures the font once,
 * and the ToPixels functions scale by the two base sizes it stores. Create picks the widget class
 * from the row's kind, tags the widget with its id and places it; FindControl later finds it by
 * that tag, so no separate id table is kept.
 */
#include "ui/dialog_units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kControlIdProperty = "pvControlId";

// Rounds units * base / divisor to the nearest pixel.
int Scale(int units, int base, int divisor) {
    // Widened before multiplying so that large values can't overflow int. Halves round away from
    // zero: 7 units at base 6 and divisor 4 give 42 / 4 = 10.5, hence 11, and -7 units give -11.
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor
                                         : -((-product + half) / divisor));
}

}  // namespace

DialogUnits::DialogUnits(const QFont& dialogFont) {
    const QFontMetrics metrics(dialogFont);
    // The average width over the 52 letters, rounded, as dialog templates measure it.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 leaves twice the average width, so adding 1 and halving rounds it: 338 pixels
    // give 13, then 7 for an average of 6.5.
    baseWidth_ = (letters / 26 + 1) / 2;
    baseHeight_ = metrics.height();
}

QFont DialogUnits::DialogFont() {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

int DialogUnits::ToPixelsX(int units) const {
    return Scale(units, baseWidth_, 4);
}
int DialogUnits::ToPixelsY(int units) const {
    return Scale(units, baseHeight_, 8);
}

QSize DialogUnits::ToPixels(int width, int height) const {
    return QSize(ToPixelsX(width), ToPixelsY(height));
}

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(width), ToPixelsY(height));
}

QRect DialogUnits::ToPixels(const ControlSpec& spec) const {
    return ToPixels(spec.x, spec.y, spec.width, spec.height);
}

void DialogUnits::Place(QWidget* widget, const ControlSpec& spec) const {
    QRect place = ToPixels(spec);
    if (spec.kind == ControlKind::ComboBox) {
        place.setHeight(widget->sizeHint().height());
    }
    widget->setGeometry(place);
}

QWidget* DialogUnits::Create(QWidget* parent, const ControlSpec& spec) const {
    const QString text = QString::fromLocal8Bit(spec.text != nullptr ? spec.text : "");
    QWidget* widget = nullptr;
    switch (spec.kind) {
        case ControlKind::Custom:
            // Returns before the tagging below, so FindControl finds a custom widget only if its
            // creator calls SetControlId.
            return nullptr;
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, parent);
            // Inside a QDialog, push buttons are auto-default unless told otherwise, and Enter
            // would press one.
            button->setAutoDefault(false);
            widget = button;
            break;
        }
        case ControlKind::CheckButton: {
            auto* button = new QPushButton(text, parent);
            button->setCheckable(true);
            button->setAutoDefault(false);
            widget = button;
            break;
        }
        case ControlKind::CheckBox:
            widget = new QCheckBox(text, parent);
            break;
        case ControlKind::Label:
            widget = new QLabel(text, parent);
            break;
        case ControlKind::ListBox:
            widget = new QListWidget(parent);
            break;
        case ControlKind::ComboBox:
            widget = new QComboBox(parent);
            break;
        case ControlKind::Edit:
            widget = new QLineEdit(text, parent);
            break;
        case ControlKind::GroupBox:
            widget = new QGroupBox(text, parent);
            break;
    }
    SetControlId(widget, spec.id);
    Place(widget, spec);
    return widget;
}

void DialogUnits::CreateAll(QWidget* parent, const ControlSpec* specs, int count) const {
    for (int i = 0; i < count; ++i) {
        Create(parent, specs[i]);
    }
}

QWidget* DialogUnits::FindControl(const QWidget* parent, int id) {
    // Searches all descendants, not just direct children, so ids must be unique across nested
    // pages for the result to be certain.
    const QList<QWidget*> children = parent->findChildren<QWidget*>();
    for (QWidget* child : children) {
        const QVariant tag = child->property(kControlIdProperty);
        // An untagged widget yields an invalid QVariant whose toInt is 0; without the isValid test
        // it would match a search for id 0.
        if (tag.isValid() && tag.toInt() == id) {
            return child;
        }
    }
    return nullptr;
}

void DialogUnits::SetControlId(QWidget* widget, int id) {
    widget->setProperty(kControlIdProperty, id);
}
