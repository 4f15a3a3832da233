#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// What a row of a page's control table creates. Custom rows are placed only: the page creates
// the widget itself (a TabPageHost, a ConfigListCtrl, a chart).
enum class ControlKind {
    Custom,
    PushButton,
    CheckButton,  // a check box drawn as a push button
    CheckBox,
    Label,
    ListBox,
    ComboBox,
    Edit,
    GroupBox,
};

// One control of a page, its place in dialog units.
struct ControlSpec {
    int id;
    ControlKind kind;
    const char* text;
    int x;
    int y;
    int width;
    int height;
};

// Dialog units to pixels with the metrics of the dialog font: a horizontal unit is a quarter
// of the font's average character width, a vertical unit an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& dialogFont);
    // The font a page's controls use: the desktop's default UI font.
    static QFont DialogFont();

    int baseWidth() const { return baseWidth_; }
    int baseHeight() const { return baseHeight_; }

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QSize ToPixels(int width, int height) const;
    QRect ToPixels(int x, int y, int width, int height) const;
    QRect ToPixels(const ControlSpec& spec) const;

    // Moves and sizes the widget to its row (a drop-down list keeps its own height: a dialog
    // template counts the open list in it).
    void Place(QWidget* widget, const ControlSpec& spec) const;
    // Creates the standard widget of the row as a child of parent, placed and tagged with its
    // id; nullptr for a Custom row.
    QWidget* Create(QWidget* parent, const ControlSpec& spec) const;
    // Creates every standard row of a table.
    void CreateAll(QWidget* parent, const ControlSpec* specs, int count) const;

    // The child created for an id, or nullptr.
    static QWidget* FindControl(const QWidget* parent, int id);
    // Tags a widget with its control id, for FindControl.
    static void SetControlId(QWidget* widget, int id);

private:
    int baseWidth_;
    int baseHeight_;
};

// The child created for an id, as the widget type its row made (Create), or nullptr.
template <typename T>
T* Control(const QWidget* parent, int id) {
    return static_cast<T*>(DialogUnits::FindControl(parent, id));
}
