// The list paints its cells and grid by shortcuts (texts measured once, check boxes copied from
// a first drawing, grid lines as fills); these tests hold its pixels to those of a plain table
// view over the same model, painted the general way.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <ostream>
#include <string>

#include "ui/config_list_ctrl.h"

namespace {

// Cells painted from a style option built per cell by the item delegate, texts elided every
// time and check boxes drawn by the style every time.
class StyleOptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.state &= ~QStyle::State_HasFocus;
        const QWidget* widget = opt.widget;
        QStyle* style = widget->style();
        const bool selected = (opt.state & QStyle::State_Selected) != 0;
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active)
                                               ? QPalette::Active
                                               : QPalette::Inactive;
        painter->fillRect(opt.rect, selected ? opt.palette.brush(group, QPalette::Highlight)
                                             : opt.backgroundBrush);
        QRect textRect = opt.rect;
        if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
            QStyleOptionViewItem check = opt;
            check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
            check.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
            textRect.setLeft(check.rect.right() + 1);
        }
        if (opt.text.isEmpty()) {
            return;
        }
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        textRect.adjust(margin, 0, -margin, 0);
        painter->setPen(
            opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(
            textRect, static_cast<int>(opt.displayAlignment),
            opt.fontMetrics.elidedText(opt.text, opt.textElideMode, textRect.width()));
    }
};

// Left, centred and right columns; "wide" and "narrow" get the same texts, so that one text
// fits in one and is elided in the other.
const char kColumns[] = " ,18,1;name,60,0;cnt,55,1;value,43,2;wide,90,0;narrow,40,1;";
constexpr int kRows = 9;

struct PaintCase {
    Qt::LayoutDirection direction;
    bool enabled;
    bool translucentHighlight = false;
};

std::string CaseName(const PaintCase& c) {
    return std::string(c.direction == Qt::LeftToRight ? "Ltr" : "Rtl") +
           (c.enabled ? "Enabled" : "Disabled") + (c.translucentHighlight ? "Translucent" : "");
}

void PrintTo(const PaintCase& c, std::ostream* os) {
    *os << CaseName(c);
}

// The list and, beside it in the same window, a plain table view showing the list's model and
// selection through StyleOptionDelegate, laid out alike.
class ListPainting : public testing::TestWithParam<PaintCase> {
protected:
    void SetUp() override {
        window_.resize(680, 300);
        window_.setLayoutDirection(GetParam().direction);
        if (GetParam().translucentHighlight) {
            QPalette palette = window_.palette();
            palette.setColor(QPalette::Highlight, QColor(0, 120, 215, 128));
            window_.setPalette(palette);
        }
        list_ = new ConfigListCtrl(&window_);
        list_->setGeometry(0, 0, 330, 300);
        ASSERT_TRUE(list_->SetColumns(kColumns));
        const char* texts[] = {"12345",  "-7",         "WWWWWWWW", "a\nb",  "",
                               "0x1F00", "20123",      "été",      "1.5 V", "long name here",
                               "x",      "9999999999", "mm",       "3",     "snr"};
        for (int r = 0; r < kRows; ++r) {
            list_->InsertRow(r, r == 4 ? "row" : "");
            for (int c = 1; c < 4; ++c) {
                list_->SetCellText(r, c, texts[(r * 3 + c) % 15]);
            }
            const QString both = texts[(r * 5 + 2) % 15];
            list_->SetCellText(r, 4, both);
            list_->SetCellText(r, 5, both);
        }
        list_->SetCellTextColor(-1, 3, 0x0000FF, false);
        list_->SetCellBkColor(-1, 1, 0x5A5AFF, false);
        list_->SetCellTextColor(-1, 1, 0xFFFFFF, false);
        list_->SetCellBkColor(6, -1, 0x00FFFF, false);
        // the tick of a box follows its row's text colour in column 0
        list_->SetCellTextColor(2, 0, 0xFF0000, false);
        list_->SetCheckMode(1);
        list_->SetGridLines(true);
        for (int r : {0, 2, 5, 6}) {
            list_->SetRowCheck(r, true);
        }
        list_->ApplyRowState(5, ROW_SELECTED | ROW_FOCUSED);

        plain_ = new QTableView(&window_);
        plain_->setGeometry(350, 0, 330, 300);
        plain_->setModel(list_->model());
        plain_->setSelectionModel(list_->selectionModel());
        plain_->setItemDelegate(new StyleOptionDelegate(plain_));
        plain_->setWordWrap(false);
        plain_->setShowGrid(true);
        plain_->verticalHeader()->hide();
        plain_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        plain_->verticalHeader()->setDefaultSectionSize(
            list_->verticalHeader()->defaultSectionSize());
        plain_->horizontalHeader()->setMinimumSectionSize(0);
        for (int c = 0; c < list_->GetColumnCount(); ++c) {
            plain_->horizontalHeader()->resizeSection(c, list_->columnWidth(c));
        }
        list_->setEnabled(GetParam().enabled);
        plain_->setEnabled(GetParam().enabled);
        window_.show();
        QCoreApplication::processEvents();
    }

    void ExpectSamePixels() const {
        const QImage own = list_->viewport()->grab().toImage();
        const QImage plain = plain_->viewport()->grab().toImage();
        ASSERT_EQ(own.size(), plain.size());
        int differing = 0;
        for (int y = 0; y < own.height(); ++y) {
            for (int x = 0; x < own.width(); ++x) {
                differing += own.pixel(x, y) != plain.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }

    QWidget window_;
    ConfigListCtrl* list_ = nullptr;
    QTableView* plain_ = nullptr;
};

TEST_P(ListPainting, SameAsTheGeneralWay) {
    ExpectSamePixels();
    // Boxes, their tick colours and texts changed after a first paint: nothing stale is shown.
    list_->SetRowCheck(0, false);
    list_->SetRowCheck(1, true);
    list_->SetCellTextColor(2, 0, 0x00A000, false);
    list_->SetCellText(3, 4, "WWWWWWWW");
    list_->SetCellText(3, 5, "WWWWWWWW");
    list_->SetCellText(7, 2, "7");
    ExpectSamePixels();
    // Texts seen before, in another font: laid out and aligned afresh.
    QFont font = list_->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    list_->setFont(font);
    plain_->setFont(font);
    QCoreApplication::processEvents();
    ExpectSamePixels();
}

// Marks the check box of the cell a view takes for hovered: Fusion draws no hover in cells.
class HoverMarkingStyle : public QProxyStyle {
public:
    HoverMarkingStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_IndicatorItemViewItemCheck && (option->state & State_MouseOver)) {
            painter->fillRect(option->rect.adjusted(3, 3, -3, -3), Qt::magenta);
        }
    }
};

TEST_P(ListPainting, HoveredCellAsTheViewTracksIt) {
    HoverMarkingStyle style;
    QImage shown[2];
    QTableView* views[2] = {list_, plain_};
    for (int v = 0; v < 2; ++v) {
        views[v]->setStyle(&style);
        views[v]->viewport()->setAttribute(Qt::WA_Hover);
    }
    for (int v = 0; v < 2; ++v) {
        const QRect cell = views[v]->visualRect(views[v]->model()->index(2, 0));
        QTest::mouseMove(views[v]->viewport(), cell.center());
        QCoreApplication::processEvents();
        shown[v] = views[v]->viewport()->grab().toImage();
    }
    EXPECT_EQ(shown[0], shown[1]);
    for (QTableView* view : views) {
        view->setStyle(nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ListPainting,
                         testing::Values(PaintCase{Qt::LeftToRight, true},
                                         PaintCase{Qt::RightToLeft, true},
                                         // disabled: other tick and text colours
                                         PaintCase{Qt::LeftToRight, false},
                                         // the style's row panel shows through a selected cell
                                         PaintCase{Qt::LeftToRight, true, true}),
                         [](const testing::TestParamInfo<PaintCase>& info) {
                             return CaseName(info.param);
                         });

// What the event loop leaves on screen after ticks painted only their changed cells, grid
// included, is what one paint of the whole list draws.
TEST(ListTickPainting, ChangedCellsPaintedAloneLeaveTheWholePaintsPixels) {
    QWidget window;
    window.resize(320, 400);
    auto* list = new ConfigListCtrl(&window);
    list->setGeometry(0, 0, 320, 400);
    ASSERT_TRUE(list->SetColumns(
        " ,18,1;#, 30, 1;cnt, 55, 1;snr, 43, 1;max, 43, 1;min, 43, 1;delta,43,1;"));
    for (int r = 0; r < 21; ++r) {
        list->InsertRow(r, "");
        list->SetCellText(r, 1, QString::number(r));
    }
    list->SetCheckMode(4);
    list->SetGridLines(true);
    window.show();
    QCoreApplication::processEvents();
    for (int tick = 0; tick < 3; ++tick) {
        for (int r = 0; r < 21; ++r) {
            list->SetCellText(r, 2 + (r + tick) % 3, QString::number(20000 + r * tick));
        }
        QCoreApplication::processEvents();
    }
    QWidget* viewport = list->viewport();
    const QImage shown = window.windowHandle()
                             ->screen()
                             ->grabWindow(window.winId())
                             .toImage()
                             .copy(QRect(viewport->mapTo(&window, QPoint(0, 0)), viewport->size()))
                             .convertToFormat(QImage::Format_RGB32);
    const QImage whole = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, whole);
}

}  // namespace
