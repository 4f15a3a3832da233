#pragma once

#include <QPointer>
#include <memory>

#include "files/ini_file.h"
#include "shell/bench_folder_dialog.h"
#include "shell/message_sink.h"
#include "shell/owner_window.h"

// The application object: checks "PVTool.ini" in the working directory, then opens one chip
// window per configured slot under a hidden owner that ends the program after the last one.
//
// With a chooser (the program passes the folder dialog), a working directory without
// PVTool.ini, as the desktop menu gives, is not the end: the bench folder chosen last time is
// used when it still holds PVTool.ini; otherwise, after the message that the file was not
// found, the chooser asks for a folder until one holds it or the user cancels. The folder used
// becomes the working directory and is remembered ("BenchFolder"). Without a chooser, or
// started in a folder with PVTool.ini, start-up is as it always was.
class ToolApp {
public:
    explicit ToolApp(MessageSink messages = ShowMessageBox, BenchFolderChooser chooser = nullptr);
    ~ToolApp();
    ToolApp(const ToolApp&) = delete;
    ToolApp& operator=(const ToolApp&) = delete;

    // True when the event loop is to run: at least one chip window is open. False when the
    // program is to end; the reason has been shown already.
    bool InitInstance();

    // Closes every chip window as "Cancel" does, so positions are saved and the program ends
    // once the owner has counted them out. Before any chip window exists it answers an open
    // message box and ends the event loop.
    void CloseAllWindows();

    const IniFile& ini() const { return ini_; }
    // Gone once the last window has closed.
    OwnerWindow* owner() const { return owner_; }

    // The settings key of the bench folder chosen last.
    static constexpr const char* kBenchFolderKey = "BenchFolder";

private:
    // Makes folder the working directory and the INI path its PVTool.ini; false when the
    // folder cannot be entered.
    bool UseFolder(const QString& folder);
    // The remembered bench folder when it holds PVTool.ini, else the chooser's answers. False
    // when none was found (the messages are shown).
    bool FindBenchFolder();

    IniFile ini_;
    MessageSink messages_;
    BenchFolderChooser chooser_;
    QPointer<OwnerWindow> owner_;
    bool ending_ = false;
};
