// Loaded into the game program by the start-up benchmark (LD_PRELOAD): notes when the first frame
// of the title menu is presented, that is the first buffer swap after the menu script reported
// its title screen on the error output, and how much CPU time the process had used by then. It
// writes "<monotonic ns> <process CPU ns>" into the file DM_FIRST_FRAME_FILE names. The game
// itself knows nothing of it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int g_titleShown = 0;
static int g_written = 0;

static long long Nanoseconds(clockid_t clock)
{
    struct timespec ts;
    clock_gettime(clock, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    static size_t (*real)(const void*, size_t, size_t, FILE*) = NULL;
    if (!real)
        real = (size_t (*)(const void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fwrite");
    if (stream == stderr && !g_titleShown && size * count < 4096) {
        char text[4097];
        memcpy(text, data, size * count);
        text[size * count] = '\0';
        if (strstr(text, "screen title"))
            g_titleShown = 1;
    }
    return real(data, size, count, stream);
}

void SDL_GL_SwapWindow(void* window)
{
    static void (*real)(void*) = NULL;
    if (!real)
        real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    if (!g_titleShown || g_written)
        return;
    g_written = 1;
    const long long wall = Nanoseconds(CLOCK_MONOTONIC);
    const long long cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const char* path = getenv("DM_FIRST_FRAME_FILE");
    FILE* out = path ? fopen(path, "w") : NULL;
    if (!out)
        return;
    fprintf(out, "%lld %lld\n", wall, cpu);
    fclose(out);
}
