/*
 * Redirects the standard error descriptor itself, so output that bypasses stdio is caught too; the
 * saved copy is closed when RestoreStandardError puts it back.
 */
#include "hosts/window/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

namespace window {

int SilenceStandardError() {
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
    return saved;
}

void RestoreStandardError(int saved) {
    if (saved < 0) return;
    dup2(saved, STDERR_FILENO);
    close(saved);
}

}  // namespace window
