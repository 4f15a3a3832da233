#include "link/ftd2xx_binding.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "link/error_text.h"
#include "link/format_text.h"
#include "link/ftdi1_backend.h"
#include "link/shared_library.h"

namespace {

#if defined(_WIN32)
constexpr const char* kDefaultLibraryName = "FTD2XX.dll";
#else
constexpr const char* kDefaultLibraryName = "libftd2xx.so";
#endif

Ftd2xxBinding g_binding;
// Set while g_binding is served by the libftdi1 backend, which owns state of its own.
bool g_boundToFtdi1 = false;
std::string g_libraryName = kDefaultLibraryName;
AdapterLibraryChoice g_choice = AdapterLibraryChoice::FromEnvironment;

AdapterLibraryChoice EffectiveChoice() {
    if (g_choice != AdapterLibraryChoice::FromEnvironment) {
        return g_choice;
    }
    const char* value = std::getenv("PVTOOL_ADAPTER_LIBRARY");
    if (value != nullptr && std::strcmp(value, "ftd2xx") == 0) {
        return AdapterLibraryChoice::Ftd2xxOnly;
    }
    if (value != nullptr && std::strcmp(value, "libftdi1") == 0) {
        return AdapterLibraryChoice::LibFtdi1Only;
    }
    return AdapterLibraryChoice::Either;
}

// Binds on first use and stores the result; a failed binding stays empty, so the next call
// tries again. The libftdi1 backend stands in when the vendor library cannot be bound.
bool EnsureBound() {
    if (g_binding.library != nullptr) {
        return true;
    }
    const AdapterLibraryChoice choice = EffectiveChoice();
    std::string vendorFailure;
    if (choice != AdapterLibraryChoice::LibFtdi1Only) {
        Ftd2xxBinding found;
        if (LoadFtd2xx(&found, &vendorFailure) != nullptr) {
            g_binding = found;
            g_boundToFtdi1 = false;
            return true;
        }
    }
    std::string ftdi1Failure;
    if (choice != AdapterLibraryChoice::Ftd2xxOnly) {
        Ftd2xxBinding found;
        if (LoadFtdi1Backend(&found, &ftdi1Failure) != nullptr) {
            // The vendor library's failure is not a failure of the run, so it is not reported.
            g_binding = found;
            g_boundToFtdi1 = true;
            return true;
        }
    }
    if (!vendorFailure.empty()) {
        ReportError("%s", vendorFailure.c_str());
    }
    if (!ftdi1Failure.empty()) {
        ReportError("%s", ftdi1Failure.c_str());
    }
    return false;
}

void ForgetBinding() {
    if (g_binding.library != nullptr) {
        if (g_boundToFtdi1) {
            ReleaseFtdi1Backend(g_binding.library);
        } else {
            CloseSharedLibrary(g_binding.library);
        }
    }
    g_binding = Ftd2xxBinding{};
    g_boundToFtdi1 = false;
}

}  // namespace

const Ftd2xxBinding& Ftd2xx() {
    return g_binding;
}

void* LoadFtd2xx(Ftd2xxBinding* found, std::string* failure) {
    int errorCode = 0;
    void* library = OpenSharedLibrary(g_libraryName.c_str(), &errorCode);
    if (library == nullptr) {
        *failure = FormatText("LoadLibrary(\"%s\") failed(%d)\n", g_libraryName.c_str(), errorCode);
        return nullptr;
    }
    bool complete = true;
#define PV_FTD2XX_LOOKUP(name, params)                                                    \
    found->name =                                                                         \
        reinterpret_cast<decltype(found->name)>(FindSharedLibrarySymbol(library, #name)); \
    complete = complete && found->name != nullptr;
    PV_FTD2XX_ENTRY_POINTS(PV_FTD2XX_LOOKUP)
#undef PV_FTD2XX_LOOKUP
    if (!complete) {
        CloseSharedLibrary(library);
        return nullptr;
    }
    found->library = library;
    return library;
}

FT_STATUS FtListDevices(FT_DWORD* count, void* reserved, FT_DWORD flags) {
    if (!EnsureBound()) {
        return FT_DEVICE_NOT_FOUND;
    }
    return g_binding.FT_ListDevices(count, reserved, flags);
}

FT_STATUS FtOpen(int deviceIndex, FT_HANDLE* handle) {
    if (!EnsureBound()) {
        return FT_DEVICE_NOT_FOUND;
    }
    return g_binding.FT_Open(deviceIndex, handle);
}

void SetFtd2xxLibraryName(const char* name) {
    ForgetBinding();
    g_libraryName = name != nullptr ? name : kDefaultLibraryName;
}

void SetAdapterLibraryChoice(AdapterLibraryChoice choice) {
    ForgetBinding();
    g_choice = choice;
}
