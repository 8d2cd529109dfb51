/* Times two commands in alternation and reports the median of their ratio.
 *
 *   paired_runs [-w WARMUPS] RUNS -- BASELINE ARGS... -- CANDIDATE ARGS...
 *
 * Each pair runs the baseline and then the candidate, each a whole process
 * started with posix_spawn in the current directory, its output written into
 * a pipe that another process reads to the end, as a user's next command in
 * a pipeline would: the time is until both have exited, so writing the
 * output counts as it does for a user.  Pairing cancels most of the drift of a shared machine; the
 * median ignores the odd run that the scheduler delays.  Prints the medians of
 * each command and of the per-pair ratio candidate/baseline.  WARMUPS pairs
 * (20 unless given) run first, untimed, to warm the caches and the page cache.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double seconds_now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The reader at the other end of the pipe: reads everything, keeps nothing. */
static pid_t start_reader(int read_end, int write_end) {
  pid_t pid = fork();
  if (pid < 0) {
    perror("paired_runs: fork");
    exit(2);
  }
  if (pid == 0) {
    static char buffer[1 << 16];
    close(write_end);
    while (read(read_end, buffer, sizeof buffer) > 0) {
    }
    _exit(0);
  }
  return pid;
}

static double run_once(char** argv) {
  pid_t pid;
  int status;
  int pipe_ends[2];
  double start = seconds_now();
  if (pipe(pipe_ends) != 0) {
    perror("paired_runs: pipe");
    exit(2);
  }
  pid_t reader = start_reader(pipe_ends[0], pipe_ends[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0) {
    fprintf(stderr, "paired_runs: cannot start %s\n", argv[0]);
    exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  waitpid(pid, &status, 0);
  waitpid(reader, NULL, 0);
  double elapsed = seconds_now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "paired_runs: %s failed\n", argv[0]);
    exit(2);
  }
  return elapsed;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* values, int n) {
  qsort(values, (size_t)n, sizeof *values, by_value);
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int main(int argc, char** argv) {
  int warmups = 20;
  if (argc > 2 && strcmp(argv[1], "-w") == 0) {
    warmups = atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc < 5 || strcmp(argv[2], "--") != 0 || warmups < 0) {
    fprintf(stderr,
            "usage: paired_runs [-w WARMUPS] RUNS -- BASELINE ARGS... -- CANDIDATE ARGS...\n");
    return 2;
  }
  int runs = atoi(argv[1]);
  char** baseline = argv + 3;
  char** candidate = NULL;
  for (int i = 3; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      candidate = argv + i + 1;
      break;
    }
  }
  if (runs < 1 || candidate == NULL || candidate[0] == NULL) {
    fprintf(stderr, "paired_runs: need a run count and two commands\n");
    return 2;
  }
  double* base = calloc((size_t)runs, sizeof *base);
  double* cand = calloc((size_t)runs, sizeof *cand);
  double* ratio = calloc((size_t)runs, sizeof *ratio);
  for (int i = 0; i < warmups; ++i) {
    run_once(baseline);
    run_once(candidate);
  }
  for (int i = 0; i < runs; ++i) {
    base[i] = run_once(baseline);
    cand[i] = run_once(candidate);
    ratio[i] = cand[i] / base[i];
  }
  printf("baseline  median %.1f us\n", median(base, runs) * 1e6);
  printf("candidate median %.1f us\n", median(cand, runs) * 1e6);
  printf("ratio     median %.4f (%d pairs)\n", median(ratio, runs), runs);
  return 0;
}
