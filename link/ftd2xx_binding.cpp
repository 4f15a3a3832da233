#include "link/ftd2xx_binding.h"

#include <string>

#include "link/error_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
constexpr const char* kDefaultLibraryName = "FTD2XX.dll";
#else
constexpr const char* kDefaultLibraryName = "libftd2xx.so";
#endif

Ftd2xxBinding g_binding;
std::string g_libraryName = kDefaultLibraryName;
// What LoadFtd2xx found, handed to the wrapper that stores it.
Ftd2xxBinding g_pending;

void* OpenLibrary(const char* name, int* errorCode) {
#if defined(_WIN32)
    // System folders only: a DLL planted in the working directory must never be picked up.
    // A name with a path (tests) is loaded from that path.
    const bool hasPath = std::string(name).find_first_of("\\/") != std::string::npos;
    HMODULE module = LoadLibraryExA(name, nullptr, hasPath ? 0 : LOAD_LIBRARY_SEARCH_SYSTEM32);
    *errorCode = module == nullptr ? static_cast<int>(GetLastError()) : 0;
    return reinterpret_cast<void*>(module);
#else
    // The dynamic loader's own search (LD_LIBRARY_PATH, rpath, system folders). dlopen has no
    // error code (glibc even keeps errno as it was), so the code is always -1; dlerror() has
    // the reason in words.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    *errorCode = library == nullptr ? -1 : 0;
    return library;
#endif
}

void* FindEntryPoint(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

void CloseLibrary(void* library) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

// Binds on first use and stores the result; a failed binding stays empty, so the next call
// tries again.
bool EnsureBound() {
    if (g_binding.library != nullptr) {
        return true;
    }
    void* library = LoadFtd2xx();
    if (library == nullptr) {
        return false;
    }
    g_binding = g_pending;
    return true;
}

}  // namespace

const Ftd2xxBinding& Ftd2xx() {
    return g_binding;
}

void* LoadFtd2xx() {
    int errorCode = 0;
    void* library = OpenLibrary(g_libraryName.c_str(), &errorCode);
    if (library == nullptr) {
        ReportError("LoadLibrary(\"%s\") failed(%d)\n", g_libraryName.c_str(), errorCode);
        return nullptr;
    }
    Ftd2xxBinding found;
    bool complete = true;
#define PV_FTD2XX_LOOKUP(name, params)                                                   \
    found.name = reinterpret_cast<decltype(found.name)>(FindEntryPoint(library, #name)); \
    complete = complete && found.name != nullptr;
    PV_FTD2XX_ENTRY_POINTS(PV_FTD2XX_LOOKUP)
#undef PV_FTD2XX_LOOKUP
    if (!complete) {
        CloseLibrary(library);
        return nullptr;
    }
    found.library = library;
    g_pending = found;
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
    if (g_binding.library != nullptr) {
        CloseLibrary(g_binding.library);
    }
    g_binding = Ftd2xxBinding{};
    g_libraryName = name != nullptr ? name : kDefaultLibraryName;
}
