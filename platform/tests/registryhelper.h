#pragma once

namespace kb::test {

// Started as "<test binary> --registry-helper <install folder> <caption> <wait|window|crash>":
// announces the caption, prints READY (or TAKEN when another program holds it)
// and then either waits for a quit request (exit code 7; "window" as a program
// with windows does) or dies at once without any clean-up (exit code 3),
// leaving its socket behind.
inline constexpr char kRegistryHelperArgument[] = "--registry-helper";
inline constexpr int kHelperQuitExitCode = 7;
inline constexpr int kHelperCrashExitCode = 3;
inline constexpr int kHelperTakenExitCode = 5;

int runRegistryHelper(int argc, char **argv);

} // namespace kb::test
