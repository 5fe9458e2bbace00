/* A host library whose exit handler takes two seconds. Built without the C library, so one
   source serves 32-bit and 64-bit Wine: the wait is a raw nanosleep system call. */
struct wait_time {
    long seconds;
    long nanoseconds;
};

__attribute__((destructor)) static void wait_at_exit(void)
{
    struct wait_time wait = {2, 0};
    long result;
#if defined(__x86_64__)
    __asm__ volatile("syscall" : "=a"(result) : "a"(35L), "D"(&wait), "S"(0L) : "rcx", "r11", "memory");
#else
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(162L), "b"(&wait), "c"(0L) : "memory");
#endif
    (void)result;
}
