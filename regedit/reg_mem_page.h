#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "regedit/held_load.h"
#include "regedit/message_callback.h"
#include "regedit/reg_compare_dlg.h"
#include "regedit/reg_page_table.h"
#include "regedit/write_journal.h"
#include "ui/file_request.h"
#include "ui/growing_places.h"

class ChipDevice;
class LogRoute;
class QPushButton;
class RegFieldsPanel;
class RegMap;
class RegPageWnd;
class TabPageHost;

// The "Reg/Mem" page of a chip window: the chip's register pages under an inner tab control,
// the selected one read again every second while the page is on display and at once when
// another is selected, and buttons that save all registers to a dump file, write one back,
// write the [LoadReg] values of an INI file, export the window's register writes as such a
// section, and compare the chip with a dump file. Neither Enter nor Escape leaves it.
class RegMemPage : public QWidget {
    Q_OBJECT

public:
    // Control ids.
    static constexpr int kPageTabsId = 1023;
    static constexpr int kSaveAllId = 1074;
    static constexpr int kLoadAllId = 1072;
    static constexpr int kLoadIniId = 1060;
    static constexpr int kExportWritesId = 1076;
    static constexpr int kCompareId = 1077;
    static constexpr int kRefreshMs = 1000;

    // Builds the pages of the chip (which must be open) and reads the first one. The chip
    // and the log route are the chip window's; messages are shown through messages, files
    // chosen through chooser.
    RegMemPage(ChipDevice& chip, LogRoute* log, MessageCallback messages, QWidget* parent = nullptr,
               FileChooser chooser = ChooseFileWithDialog);
    ~RegMemPage() override;

    // The register page of the tab the inner tab control has selected; nullptr when none.
    RegPageWnd* currentRegPage() const;
    RegPageWnd* regPage(int index) const;
    TabPageHost* pageTabs() const { return pageTabs_; }
    const std::vector<RegPageDesc>& pageDescs() const { return pageDescs_; }
    const QTimer& refreshTimer() const { return timer_; }
    // Every register write of the chip window: its pages' edits, the buttons' loads and, handed
    // to the start-up loading, the [LoadReg0]/[LoadReg1] writes.
    WriteJournal& journal() { return journal_; }
    // The open list of the last comparison; nullptr once it is closed.
    RegCompareDlg* compareView() const { return compareView_; }
    // The register and field names of the chip's map, under the buttons.
    RegFieldsPanel* fieldsPanel() const { return fieldsPanel_; }
    // The chip's register map, read when the page was built; nullptr when it has none.
    const std::shared_ptr<const RegMap>& registerMap() const { return map_; }

    // The 1,000 ms timer's work: refreshes the current register page while this page is
    // visible (its tab is the chip window's current one and the window is shown).
    void OnRefreshTimer();

    // Called after registers were written from this page: "edit", "dump load" or "INI load".
    using RegisterWriteHook = std::function<void(const char* origin)>;
    void SetOnRegisterWrite(RegisterWriteHook hook);

    // Where the buttons' file requests go from now on; the chip window's page asks its dialog
    // until a test puts its own answers in place.
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    // "Export writes..." with writes the chip did not confirm: true to export them as keys a
    // replay writes again, false as comments. By default the user is asked.
    using UnconfirmedChoice = std::function<bool(QWidget* parent)>;
    void SetUnconfirmedChoice(UnconfirmedChoice choice) { unconfirmedChoice_ = std::move(choice); }

    // The buttons' actions.
    void saveAllRegs();
    void loadAllRegs();
    void loadRegsFromIni();
    void ExportWrites();
    void CompareWithDump();

    // The page's present size and places are its default layout from now on; made larger, the
    // register pages (their grids) take the extra room and the buttons move down.
    void TakeDefaultLayout();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildPages();
    void OnPageSelected();
    void ReleaseCompareMarks();
    // Tells the hook of a load's writes: those the journal took since it held journalBefore.
    void ReportWrites(std::size_t journalBefore, const char* origin);
    // "Load all reg..." and "Load reg from ini ...": the file asked for, then the load.
    void RunLoad(RegisterLoad load, const FileRequest& request, const char* origin);

    ChipDevice& chip_;
    LogRoute* log_;
    MessageCallback messages_;
    FileChooser chooser_;
    UnconfirmedChoice unconfirmedChoice_;
    RegisterWriteHook onRegisterWrite_;
    TabPageHost* pageTabs_ = nullptr;
    std::vector<RegPageDesc> pageDescs_;
    QTimer timer_;
    WriteJournal journal_;
    QPointer<RegCompareDlg> compareView_;
    GrowingPlaces places_;
    RegFieldsPanel* fieldsPanel_ = nullptr;
    // How far the register pages' bottom edge and the buttons are moved up, so the fields
    // panel under the buttons has the room its rows take.
    int fieldRoom_ = 0;
    // Moves the pages' edge and the buttons for the panel's wanted height (from where the
    // layout put them, that is with no room made).
    void MakeFieldRoom();
    std::shared_ptr<const RegMap> map_;
};
