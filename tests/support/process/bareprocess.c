/* A process that does nothing but hold threads and memory: started with the
 * number of threads and the kilobytes a program under test holds, it says
 * "ready" once they are in place and ends (status 0) at SIGTERM, as a program
 * returning from main does. What its end takes is what the system takes to end
 * a process of that size. */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void *idle(void *unused)
{
    (void)unused;
    for (;;)
        pause();
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const long threads = atol(argv[1]);
    const long kilobytes = atol(argv[2]);
    /* Every thread inherits the blocked signal: only sigwait() takes it. */
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, NULL);
    if (kilobytes > 0) {
        char *memory = malloc((size_t)kilobytes * 1024);
        if (!memory)
            return 3;
        memset(memory, 1, (size_t)kilobytes * 1024);
    }
    for (long i = 1; i < threads; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, idle, NULL) != 0)
            return 4;
    }
    puts("ready");
    fflush(stdout);
    int signal = 0;
    sigwait(&terminate, &signal);
    exit(0);
}
