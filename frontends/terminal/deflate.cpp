#include "frontends/terminal/deflate.h"

#include <dlfcn.h>
#include <zlib.h>

#include <type_traits>

namespace {

// zlib's own declarations, so that the two pointers keep to its functions as it declares them.
static_assert(std::is_same_v<decltype(&compressBound), unsigned long (*)(unsigned long)>);
static_assert(
    std::is_same_v<decltype(&compress2), int (*)(unsigned char*, unsigned long*,
                                                 const unsigned char*, unsigned long, int)>);

// zlib's middle level: most of the size saved of its best at a fraction of the time.
constexpr int LEVEL = 6;

}  // namespace

Deflate::Deflate(const char* library) {
  void* handle = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return;
  auto bound = reinterpret_cast<BoundFunction>(dlsym(handle, "compressBound"));
  auto compress = reinterpret_cast<CompressFunction>(dlsym(handle, "compress2"));
  if (!bound || !compress) {
    dlclose(handle);
    return;
  }
  bound_ = bound;
  compress_ = compress;
}

const Deflate& Deflate::zlib() {
  static const Deflate system(RPK_ZLIB_SONAME);
  return system;
}

bool Deflate::compress(const uint8_t* data, size_t size, std::vector<uint8_t>& packed) const {
  packed.clear();
  if (!ok()) return false;
  unsigned long packedSize = bound_(size);
  packed.resize(packedSize);
  if (compress_(packed.data(), &packedSize, data, size, LEVEL) != Z_OK) {
    packed.clear();
    return false;
  }
  packed.resize(packedSize);
  return true;
}
