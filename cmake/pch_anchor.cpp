// The one source of the targets that build the shared precompiled headers
// (cmake/VxPrecompiled.cmake); the headers themselves are listed there.
