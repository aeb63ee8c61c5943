// lookup_bench.cc - micro-benchmarks of one dictionary lookup inside a
// process that is already connected: the describe query of the tool run
// through the engine interface and its rows read, again and again.  Start
// of the process, connection and (on SQLite) the schema parse are paid
// once, outside the timing, so what remains is what the lookup costs;
// comparing a database of one table with one of 10,000 shows whether the
// lookup reads more than the named table.
//
// The databases come from bench/run.sh through the environment:
//   KETRAND_BENCH_SQLITE  a folder holding small.db, big.db and wide.db
//   KETRAND_BENCH_PG      a connect identifier prefix ("//127.0.0.1:5432/")
//                         to which small, big and wide are appended
//   KETRAND_BENCH_PG_USER, KETRAND_BENCH_PG_PASSWORD  the PostgreSQL login
// A database that is missing is left out.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "oci/engine.h"

namespace {

const char kQuery[] =
    "select column_name, nullable, data_type, data_length, data_precision, data_scale "
    "from all_tab_columns where table_name = 'ORDERS' order by column_id";

// One open session, kept for the whole program.
struct Target {
  std::string name;
  std::unique_ptr<oci::Server> server;
  std::unique_ptr<oci::Session> session;
};

// Times one lookup per iteration; fails the benchmark on any error.
void lookup(benchmark::State& state, Target* target) {
  oci::ErrorRecord err;
  std::vector<oci::Value> row;
  long long rows = 0;
  for (auto _ : state) {
    std::unique_ptr<oci::Cursor> cursor = target->session->execute(kQuery, err);
    if (!cursor) {
      state.SkipWithError(err.message.c_str());
      return;
    }
    oci::Step step;
    while ((step = cursor->next(row, err)) == oci::Step::Row) ++rows;
    if (step == oci::Step::Error) {
      state.SkipWithError(err.message.c_str());
      return;
    }
  }
  state.counters["columns"] =
      benchmark::Counter(double(rows) / double(state.iterations()));
}

// Connects to sid; null (after saying why) when that fails.
std::unique_ptr<Target> connect(const std::string& name, const std::string& sid,
                                const std::string& user, const std::string& password) {
  auto t = std::make_unique<Target>();
  t->name = name;
  oci::ErrorRecord err;
  t->server = oci::attachServer(sid, err);
  if (t->server) t->session = t->server->begin(user, password, err);
  if (!t->session) {
    std::fprintf(stderr, "bench_lookup: %s left out: %s\n", name.c_str(), err.message.c_str());
    return nullptr;
  }
  return t;
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

}  // namespace

// Registers a benchmark per database found, then runs them.  Status 0, or
// 1 when no database is given.
int main(int argc, char** argv) {
  std::vector<std::unique_ptr<Target>> targets;
  const char* const kinds[] = {"small", "big", "wide"};
  if (const char* dir = env("KETRAND_BENCH_SQLITE")) {
    for (const char* kind : kinds) {
      const std::string path = std::string(dir) + "/" + kind + ".db";
      struct stat st {};
      if (stat(path.c_str(), &st) != 0) continue;
      if (auto t = connect(std::string("sqlite/") + kind, path, "u", "p")) targets.push_back(std::move(t));
    }
  }
  if (const char* prefix = env("KETRAND_BENCH_PG")) {
    const char* user = env("KETRAND_BENCH_PG_USER");
    const char* password = env("KETRAND_BENCH_PG_PASSWORD");
    for (const char* kind : kinds) {
      if (auto t = connect(std::string("postgres/") + kind, std::string(prefix) + kind,
                           user ? user : "", password ? password : ""))
        targets.push_back(std::move(t));
    }
  }
  if (targets.empty()) {
    std::fprintf(stderr, "bench_lookup: no database given (see KETRAND_BENCH_SQLITE)\n");
    return 1;
  }
  for (auto& t : targets) {
    benchmark::RegisterBenchmark(("lookup/" + t->name).c_str(), lookup, t.get())
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
