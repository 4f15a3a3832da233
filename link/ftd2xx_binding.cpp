#include "link/ftd2xx_binding.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "link/adapter_hints.h"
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

// What the last adapter search found wanting, for the user: the libraries tried and why they
// failed, or the library that listed nothing, and what to do about it.
std::string g_advice;

// Unset or empty: both libraries. A value other than the two names is refused.
enum class EnvironmentChoice { Both, Ftd2xx, LibFtdi1, Unknown };

EnvironmentChoice ReadEnvironment(std::string* value) {
    const char* text = std::getenv("PVTOOL_ADAPTER_LIBRARY");
    *value = text != nullptr ? text : "";
    if (value->empty()) {
        return EnvironmentChoice::Both;
    }
    if (*value == "ftd2xx") {
        return EnvironmentChoice::Ftd2xx;
    }
    if (*value == "libftdi1") {
        return EnvironmentChoice::LibFtdi1;
    }
    return EnvironmentChoice::Unknown;
}

// Which libraries to try; false for an unknown PVTOOL_ADAPTER_LIBRARY, whose advice is set.
bool EffectiveChoice(AdapterLibraryChoice* choice) {
    if (g_choice != AdapterLibraryChoice::FromEnvironment) {
        *choice = g_choice;
        return true;
    }
    std::string value;
    switch (ReadEnvironment(&value)) {
        case EnvironmentChoice::Ftd2xx:
            *choice = AdapterLibraryChoice::Ftd2xxOnly;
            return true;
        case EnvironmentChoice::LibFtdi1:
            *choice = AdapterLibraryChoice::LibFtdi1Only;
            return true;
        case EnvironmentChoice::Unknown:
            g_advice = FormatText(
                "PVTOOL_ADAPTER_LIBRARY is \"%s\", which is neither ftd2xx nor libftdi1: set "
                "it to one of them, or unset it to try both. No adapter library was tried.\n",
                value.c_str());
            return false;
        case EnvironmentChoice::Both:
            break;
    }
    *choice = AdapterLibraryChoice::Either;
    return true;
}

// The line of one library that could not be bound.
std::string NotLoadedLine(const std::string& failure, const char* name) {
    if (!failure.empty()) {
        return "Adapter library not loaded: " + SharedLibraryFailure() + "\n";
    }
    return FormatText("Adapter library not loaded: %s lacks a function PVTool needs\n", name);
}

// Binds on first use and stores the result; a failed binding stays empty, so the next call
// tries again. The libftdi1 backend stands in when the vendor library cannot be bound.
bool EnsureBound() {
    if (g_binding.library != nullptr) {
        return true;
    }
    g_advice.clear();
    AdapterLibraryChoice choice = AdapterLibraryChoice::Either;
    if (!EffectiveChoice(&choice)) {
        return false;
    }
    std::string vendorFailure;
    std::string notLoaded;
    if (choice != AdapterLibraryChoice::LibFtdi1Only) {
        Ftd2xxBinding found;
        if (LoadFtd2xx(&found, &vendorFailure) != nullptr) {
            g_binding = found;
            g_boundToFtdi1 = false;
            return true;
        }
        notLoaded += NotLoadedLine(vendorFailure, g_libraryName.c_str());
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
#if !defined(_WIN32)
        notLoaded += NotLoadedLine(ftdi1Failure, "libftdi1");
#endif
    }
    if (!vendorFailure.empty()) {
        ReportError(LinkFailure::NoAdapter, "%s", vendorFailure.c_str());
    }
    if (!ftdi1Failure.empty()) {
        ReportError(LinkFailure::NoAdapter, "%s", ftdi1Failure.c_str());
    }
    g_advice = notLoaded + InstallHint(FindInstalledAids());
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
    const FT_STATUS status = g_binding.FT_ListDevices(count, reserved, flags);
    g_advice.clear();
    if (status != FT_OK || (flags == FT_LIST_NUMBER_ONLY && *count == 0)) {
        std::string library = SharedLibraryPath(g_binding.library);
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on assigning a
        // literal here.
        if (library.empty()) {
            library.push_back('?');
        }
        if (g_boundToFtdi1) {
            library += " (libftdi1 ";
            library += Ftdi1BackendVersion();
            library += ')';
        }
        g_advice =
            FormatText("Adapter library: %s, which lists no FTDI device.\n", library.c_str()) +
            PlugHint(FindInstalledAids());
    }
    return status;
}

FT_STATUS FtOpen(int deviceIndex, FT_HANDLE* handle) {
    if (!EnsureBound()) {
        return FT_DEVICE_NOT_FOUND;
    }
    return g_binding.FT_Open(deviceIndex, handle);
}

void NoteNoAdapterFound() {
    g_advice = "No adapter found: is it plugged in?\n";
}

std::string TakeAdapterSearchAdvice() {
    std::string advice;
    advice.swap(g_advice);
    return advice;
}

void SetFtd2xxLibraryName(const char* name) {
    ForgetBinding();
    g_libraryName = name != nullptr ? name : kDefaultLibraryName;
}

void SetAdapterLibraryChoice(AdapterLibraryChoice choice) {
    ForgetBinding();
    g_choice = choice;
}
