// Built into each toolkit library that carries its own copy of the C++
// run-time library. When the library is unloaded, that copy gives back what
// it keeps for the whole life of a process: its emergency exception pool.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

struct FreeRuntimeAtUnload {
  ~FreeRuntimeAtUnload() { __gnu_cxx::__freeres(); }
} freeRuntimeAtUnload;

}  // namespace
