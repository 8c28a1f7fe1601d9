/* A stand-in browser for the Windows tests of starting the browser. Like
 * Chromium with --remote-debugging-pipe it reads NUL-ended JSON commands
 * from its C runtime descriptor 3 and writes NUL-ended answers to 4, which
 * only works when the launcher's lpReserved2 block handed it both pipes.
 * Each command gets {"id":N,"result":{...}} with what the test checks:
 *   argv      its arguments (CommandLineToArgvW), the program left out
 *   pipes     whether descriptors 3 and 4 are pipes
 *   leaked    whether the handle value in VELLORA_FAKE_BROWSER_PROBE (an
 *             inheritable, signalled event of the test) was inherited: a
 *             signalled waitable object under that value
 * It ends after answering Browser.close, or when descriptor 3 ends. */
#include <windows.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char answer[1 << 16];
static size_t used;

static void put(const char* text) {
    size_t n = strlen(text);
    if (used + n < sizeof(answer)) {
        memcpy(answer + used, text, n);
        used += n;
    }
}

static void put_string(const wchar_t* text) {
    char utf8[8192];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), NULL, NULL);
    if (n <= 0) utf8[0] = 0;
    put("\"");
    for (const char* c = utf8; *c; ++c) {
        char one[8];
        if (*c == '"' || *c == '\\') {
            one[0] = '\\';
            one[1] = *c;
            one[2] = 0;
        } else if ((unsigned char)*c < 0x20) {
            snprintf(one, sizeof(one), "\\u%04x", (unsigned char)*c);
        } else {
            one[0] = *c;
            one[1] = 0;
        }
        put(one);
    }
    put("\"");
}

static int is_pipe(int fd) {
    intptr_t h = _get_osfhandle(fd);
    return h != -1 && h != -2 && GetFileType((HANDLE)h) == FILE_TYPE_PIPE;
}

static int leaked(void) {
    char value[64];
    DWORD flags = 0;
    DWORD got = GetEnvironmentVariableA("VELLORA_FAKE_BROWSER_PROBE", value, sizeof(value));
    if (got == 0 || got >= sizeof(value)) return 0;
    HANDLE probe = (HANDLE)(intptr_t)_strtoi64(value, NULL, 10);
    return GetHandleInformation(probe, &flags) && WaitForSingleObject(probe, 0) == WAIT_OBJECT_0;
}

static void respond(const char* command) {
    const char* id = strstr(command, "\"id\":");
    char text[64];
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    used = 0;
    snprintf(text, sizeof(text), "{\"id\":%lld,\"result\":{\"argv\":[", id ? _strtoi64(id + 5, NULL, 10) : -1LL);
    put(text);
    for (int i = 1; argv && i < count; ++i) {
        if (i > 1) put(",");
        put_string(argv[i]);
    }
    snprintf(text, sizeof(text), "],\"pipes\":[%s,%s],\"leaked\":%s}}", is_pipe(3) ? "true" : "false",
             is_pipe(4) ? "true" : "false", leaked() ? "true" : "false");
    put(text);
    answer[used++] = 0;
    LocalFree(argv);
    for (size_t done = 0; done < used;) {
        int n = _write(4, answer + done, (unsigned)(used - done));
        if (n <= 0) exit(3);
        done += (size_t)n;
    }
}

int main(void) {
    static char buffer[1 << 16];
    size_t filled = 0;
    for (;;) {
        int n = _read(3, buffer + filled, (unsigned)(sizeof(buffer) - 1 - filled));
        if (n <= 0) return n == 0 ? 0 : 2;
        filled += (size_t)n;
        char* end;
        while ((end = memchr(buffer, 0, filled)) != NULL) {
            respond(buffer);
            int closing = strstr(buffer, "\"Browser.close\"") != NULL;
            size_t taken = (size_t)(end - buffer) + 1;
            memmove(buffer, buffer + taken, filled - taken);
            filled -= taken;
            if (closing) return 0;
        }
        if (filled >= sizeof(buffer) - 1) return 4;
    }
}
