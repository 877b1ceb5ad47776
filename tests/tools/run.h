// Runs a built tool as a user would, capturing what it prints.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace toolstest {

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args`; standard input is empty.
Outcome Execute(const std::string& program, const std::vector<std::string>& args);

// Runs it and sends `signal` once `ready()` holds, which is asked every
// millisecond while the program runs. A program that is not ready within a
// minute is sent the signal then, and its outcome shows it.
Outcome ExecuteAndSignal(const std::string& program, const std::vector<std::string>& args,
                         int signal, const std::function<bool()>& ready);

// Runs it on a pseudo-terminal (standard output and error both go there),
// as a user at a terminal sees it.
Outcome ExecuteOnTerminal(const std::string& program, const std::vector<std::string>& args);

// A fresh empty folder under the test temporary directory, removed on exit.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

}  // namespace toolstest
