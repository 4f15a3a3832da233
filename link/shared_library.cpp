#include "link/shared_library.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

void* OpenSharedLibrary(const char* name, int* errorCode) {
#if defined(_WIN32)
    // System folders only: a DLL planted in the working directory must never be picked up.
    const bool hasPath = std::strpbrk(name, "\\/") != nullptr;
    HMODULE module = LoadLibraryExA(name, nullptr, hasPath ? 0 : LOAD_LIBRARY_SEARCH_SYSTEM32);
    *errorCode = module == nullptr ? static_cast<int>(GetLastError()) : 0;
    return reinterpret_cast<void*>(module);
#else
    // glibc's dlopen leaves errno as it was, so there is no code to give; dlerror() has the
    // reason in words.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    *errorCode = library == nullptr ? -1 : 0;
    return library;
#endif
}

void* FindSharedLibrarySymbol(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

void CloseSharedLibrary(void* library) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}
