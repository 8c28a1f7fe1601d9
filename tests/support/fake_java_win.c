/* A stand-in java.exe for the Windows tests. It writes the command line it
 * was given, exactly as Windows handed it over (GetCommandLineW), and the
 * arguments the C runtime's rules make of it (CommandLineToArgvW), to the
 * file named by VELLORA_FAKE_JAVA_RECORD, in UTF-8:
 *   line <bytes>:<text>\n
 *   arg <bytes>:<text>\n      (one per argument, the program first)
 * Lengths first, so that any text (quotes, spaces, line breaks) reads back.
 * With -version it answers like a Java 21 runtime does, on standard error;
 * with --sleep it waits two minutes (to be ended by the test); with
 * --read-input it prints "reading input", reads its standard input to the
 * end and prints "input ended after N bytes". */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

static void put(FILE* out, const char* label, const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char* utf8 = (char*)HeapAlloc(GetProcessHeap(), 0, size > 0 ? (SIZE_T)size : 1);
    if (!utf8) return;
    if (size <= 0) {
        utf8[0] = 0;
        size = 1;
    } else {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, size, NULL, NULL);
    }
    fprintf(out, "%s %d:", label, size - 1);
    fwrite(utf8, 1, (size_t)(size - 1), out);
    fputc('\n', out);
    HeapFree(GetProcessHeap(), 0, utf8);
}

static int read_input(void) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    unsigned long total = 0;
    char buffer[4096];
    DWORD got = 0;
    fputs("reading input\n", stdout);
    fflush(stdout);
    /* No handle, a failed read and a read of nothing all end the input. */
    while (in && in != INVALID_HANDLE_VALUE && ReadFile(in, buffer, sizeof buffer, &got, NULL) && got > 0) total += got;
    printf("input ended after %lu bytes\n", total);
    fflush(stdout);
    return 0;
}

int main(void) {
    const wchar_t* line = GetCommandLineW();
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(line, &count);
    wchar_t record[32768];
    DWORD got = GetEnvironmentVariableW(L"VELLORA_FAKE_JAVA_RECORD", record, 32768);
    if (got > 0 && got < 32768) {
        FILE* out = _wfopen(record, L"wb");
        if (out) {
            put(out, "line", line);
            for (int i = 0; argv && i < count; ++i) put(out, "arg", argv[i]);
            fclose(out);
        }
    }
    for (int i = 1; argv && i < count; ++i) {
        if (wcscmp(argv[i], L"-version") == 0) {
            fputs("openjdk version \"21.0.2\" 2024-01-16\n", stderr);
            return 0;
        }
        if (wcscmp(argv[i], L"--sleep") == 0) Sleep(120000);
        if (wcscmp(argv[i], L"--read-input") == 0) return read_input();
    }
    return 0;
}
