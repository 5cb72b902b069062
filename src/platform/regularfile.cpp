// Opening a file that must be a plain file on disk: a pipe, a device or a folder under
// the name is not opened, and the opening never waits for a writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

FILE* openRegularFile(const char* path, bool update) {
    // Without O_NONBLOCK the opening of a pipe waits until someone writes into it.
    const int fd = open(path, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    FILE* file = nullptr;
    // Reads of a regular file never wait; the flag goes so that none is cut short.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && fcntl(fd, F_SETFL, 0) == 0)
        file = fdopen(fd, update ? "r+b" : "r");
    if (file == nullptr) close(fd);
    return file;
}

FILE* createRegularFile(const char* path) {
    const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) close(fd);
    return file;
}
