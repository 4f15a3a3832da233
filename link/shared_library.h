#pragma once

#include <string>

// The platform's loader behind one small wrapper, for the adapter libraries bound at run time.

// Loads a library by bare name or by path. Linux: the dynamic loader's own search
// (LD_LIBRARY_PATH, rpath, system folders), never the working directory. Windows: a bare name
// from the system folders only; a name with a path from that path. Gives nothing on failure
// with *errorCode set: the system error code on Windows, -1 on Linux (dlopen keeps none).
void* OpenSharedLibrary(const char* name, int* errorCode);

// The loader's reason in words for the last failed OpenSharedLibrary (dlerror, or the system's
// text for the error code), without a line end; empty before any failure.
std::string SharedLibraryFailure();

// The file a loaded library came from, as the loader found it; empty when it cannot say.
std::string SharedLibraryPath(void* library);

// The address of an exported name, or nothing.
void* FindSharedLibrarySymbol(void* library, const char* name);

void CloseSharedLibrary(void* library);
