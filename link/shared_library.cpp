/*
 * Loads a shared library at run time, finds its symbols and unloads it, through the Win32 loader
 * or dlopen. The handle from OpenSharedLibrary is what the later calls take. A failed open leaves
 * its reason in one process-wide string, which a later success does not clear.
 */
#include "link/shared_library.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include "link/format_text.h"

namespace {

std::string g_lastFailure;

}  // namespace

void* OpenSharedLibrary(const char* name, int* errorCode) {
#if defined(_WIN32)
    // System folders only: a DLL planted in the working directory must never be picked up.
    const bool hasPath = std::strpbrk(name, "\\/") != nullptr;
    HMODULE module = LoadLibraryExA(name, nullptr, hasPath ? 0 : LOAD_LIBRARY_SEARCH_SYSTEM32);
    *errorCode = module == nullptr ? static_cast<int>(GetLastError()) : 0;
    if (module == nullptr) {
        char text[512] = {};
        // The error code was saved first, since this call can change the last error.
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(*errorCode), 0, text, sizeof text, nullptr);
        g_lastFailure = std::string(name) + ": " + WithoutLineEnds(text);
    }
    return reinterpret_cast<void*>(module);
#else
    // glibc's dlopen leaves errno as it was, so there is no code to give; dlerror() has the
    // reason in words.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    *errorCode = library == nullptr ? -1 : 0;
    if (library == nullptr) {
        // Reading dlerror() clears it, so its one result is kept; the name stands in for a null.
        const char* reason = dlerror();
        g_lastFailure = WithoutLineEnds(reason != nullptr ? reason : name);
    }
    return library;
#endif
}

std::string SharedLibraryFailure() {
    return g_lastFailure;
}

std::string SharedLibraryPath(void* library) {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(library), path, MAX_PATH);
    // A length of MAX_PATH means the path was cut, so it gives an empty string, as failure (0)
    // does.
    return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
#else
    struct link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return {};
    }
    // Copied into the string, so the result outlives the unload.
    return map->l_name;
#endif
}

void* FindSharedLibrarySymbol(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

// Both loaders count references: symbols found earlier become invalid once the last one goes.
void CloseSharedLibrary(void* library) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}
