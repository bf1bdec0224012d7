#include "bench/sessions_core.h"

#include <sched.h>

int sessions_core() {
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  int last = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) last = cpu;
  if (CPU_COUNT(&allowed) > 1) {
    CPU_CLR(last, &allowed);
    sched_setaffinity(0, sizeof allowed, &allowed);
  }
  return last;
}
