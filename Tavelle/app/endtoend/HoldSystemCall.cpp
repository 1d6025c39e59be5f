// A library preloaded into the ombrel program by scripts/ombrel-end-to-end.py (LD_PRELOAD) to
// hold one system call for a while, as a slow or busy disk does, so that the check can act on
// the file system in that moment:
//
//   CORVANE_HOLD_CALL     "fsync", "rename" or "renameat2": the call held (none: the library
//                         does nothing); renameat2 is held once, at its first match
//   CORVANE_HOLD_MATCH    held only when the file's path holds this text (default ".corvane-"):
//                         for fsync the path of the descriptor, for the renames the old path
//   CORVANE_HOLD_SECONDS  how long, in whole seconds (default 4)
//   CORVANE_HOLD_SIGNAL   a file that, when the hold begins, is written with the path and a
//                         line break; "<signal>.released" is made when the call goes on
//
// Every other call passes straight through to the C library.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool holdsCall(const char *call) {
    const char *held = std::getenv("CORVANE_HOLD_CALL");
    return held && std::strcmp(held, call) == 0;
}

bool matches(const std::string &path) {
    const char *match = std::getenv("CORVANE_HOLD_MATCH");
    return path.find(match && *match ? match : ".corvane-") != std::string::npos;
}

void writeSignal(const std::string &name, const std::string &text) {
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return;
    (void)!::write(descriptor, text.data(), text.size());
    ::close(descriptor);
}

/// Holds the calling thread for CORVANE_HOLD_SECONDS, saying so through CORVANE_HOLD_SIGNAL.
void hold(const std::string &path) {
    const int error = errno;
    const char *signal = std::getenv("CORVANE_HOLD_SIGNAL");
    if (signal && *signal)
        writeSignal(signal, path + "\n");
    const char *seconds = std::getenv("CORVANE_HOLD_SECONDS");
    unsigned left = seconds && *seconds ? static_cast<unsigned>(std::atoi(seconds)) : 4u;
    while (left > 0)
        left = ::sleep(left);
    if (signal && *signal)
        writeSignal(std::string(signal) + ".released", path + "\n");
    errno = error;
}

std::string descriptorPath(int descriptor) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

template <typename Function>
Function next(const char *name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fsync(int descriptor) {
    static const auto real = next<int (*)(int)>("fsync");
    if (holdsCall("fsync")) {
        const std::string path = descriptorPath(descriptor);
        if (matches(path))
            hold(path);
    }
    return real(descriptor);
}

int rename(const char *from, const char *to) {
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    if (from && holdsCall("rename") && matches(from))
        hold(from);
    return real(from, to);
}

int renameat2(int oldFolder, const char *from, int newFolder, const char *to, unsigned flags) {
    static const auto real =
        next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    static std::atomic<bool> held{false};
    if (from && holdsCall("renameat2") && !held) {
        const std::string path =
            oldFolder == AT_FDCWD || *from == '/' ? from : descriptorPath(oldFolder) + "/" + from;
        if (matches(path) && !held.exchange(true))
            hold(path);
    }
    return real(oldFolder, from, newFolder, to, flags);
}

} // extern "C"
