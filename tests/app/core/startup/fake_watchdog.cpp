// Stands in for the watchdog program in start-up tests: it only waits to be ended, so
// a test can see whether the main program's process tree went with it.
#include <unistd.h>

int main()
{
    for (;;)
        pause();
}
