// 7z.so calls many of its own functions (GetLastError, SysAllocString,
// VariantClear ...) and reaches its own type information through the global
// symbol scope, where the program's exports come first. Should the program
// export one of those names, the library would call into us instead of
// itself. These tests read the dynamic symbol tables to make sure that the
// test binary, built like the program, exports none of them.
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

constexpr char kSystemLibrary[] = "/usr/lib/p7zip/7z.so";

struct DynamicSymbols {
  bool valid = false;
  std::set<std::string> defined;    // exported by the file
  std::set<std::string> relocated;  // bound at load time through the dynamic table
};

template <typename T>
bool ReadAt(const std::string& file, uint64_t offset, T* out) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(out, file.data() + offset, sizeof(T));
  return true;
}

// The dynamic symbols of a 64-bit ELF file, from its section headers.
DynamicSymbols ReadDynamicSymbols(const std::string& path) {
  DynamicSymbols result;
  const std::string file = testing_support::ReadFile(path);
  Elf64_Ehdr header;
  if (!ReadAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)) {
    return result;
  }
  auto section = [&](uint32_t index, Elf64_Shdr* out) {
    return index < header.e_shnum &&
           ReadAt(file, header.e_shoff + uint64_t{index} * sizeof(Elf64_Shdr), out);
  };
  uint32_t dynsym_index = 0;
  Elf64_Shdr dynsym{}, strings{};
  for (uint32_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s;
    if (section(i, &s) && s.sh_type == SHT_DYNSYM) {
      dynsym_index = i;
      dynsym = s;
    }
  }
  if (dynsym_index == 0 || !section(dynsym.sh_link, &strings)) return result;

  auto symbol = [&](uint64_t index, Elf64_Sym* out) {
    return index < dynsym.sh_size / sizeof(Elf64_Sym) &&
           ReadAt(file, dynsym.sh_offset + index * sizeof(Elf64_Sym), out);
  };
  auto name_of = [&](const Elf64_Sym& sym) {
    if (sym.st_name >= strings.sh_size || strings.sh_offset + strings.sh_size > file.size())
      return std::string();
    const char* start = file.data() + strings.sh_offset + sym.st_name;
    return std::string(start, strnlen(start, strings.sh_size - sym.st_name));
  };

  for (uint64_t i = 1; i < dynsym.sh_size / sizeof(Elf64_Sym); ++i) {
    Elf64_Sym sym;
    if (symbol(i, &sym) && sym.st_shndx != SHN_UNDEF) {
      const std::string name = name_of(sym);
      if (!name.empty()) result.defined.insert(name);
    }
  }
  for (uint32_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s;
    if (!section(i, &s) || s.sh_link != dynsym_index) continue;
    if (s.sh_type != SHT_RELA && s.sh_type != SHT_REL) continue;
    const uint64_t entry = s.sh_type == SHT_RELA ? sizeof(Elf64_Rela) : sizeof(Elf64_Rel);
    for (uint64_t offset = 0; offset + entry <= s.sh_size; offset += entry) {
      Elf64_Rel relocation;  // r_info sits at the same place in both forms
      Elf64_Sym sym;
      if (ReadAt(file, s.sh_offset + offset, &relocation) && ELF64_R_SYM(relocation.r_info) != 0 &&
          symbol(ELF64_R_SYM(relocation.r_info), &sym)) {
        const std::string name = name_of(sym);
        if (!name.empty()) result.relocated.insert(name);
      }
    }
  }
  result.valid = true;
  return result;
}

// The names 7z.so binds through the global scope although it defines them
// itself: every one the program exported would replace the library's own.
std::set<std::string> NamesTheLibraryTakesFromTheGlobalScope() {
  const DynamicSymbols library = ReadDynamicSymbols(kSystemLibrary);
  EXPECT_TRUE(library.valid) << "cannot read " << kSystemLibrary;
  std::set<std::string> names;
  std::set_intersection(library.relocated.begin(), library.relocated.end(), library.defined.begin(),
                        library.defined.end(), std::inserter(names, names.end()));
  return names;
}

TEST(SymbolInterpositionTest, TheLibraryBindsItsOwnWindowsNamesGlobally) {
  // The reader sees what makes the hazard real on this machine.
  const std::set<std::string> names = NamesTheLibraryTakesFromTheGlobalScope();
  for (const char* name : {"GetLastError", "SysAllocString", "VariantClear"})
    EXPECT_EQ(1u, names.count(name)) << name;
}

TEST(SymbolInterpositionTest, TestBinaryExportsNoneOfTheLibrarysNames) {
  const DynamicSymbols self = ReadDynamicSymbols("/proc/self/exe");
  ASSERT_TRUE(self.valid);
  const DynamicSymbols library = ReadDynamicSymbols(kSystemLibrary);
  ASSERT_TRUE(library.valid);
  std::set<std::string> hazards = NamesTheLibraryTakesFromTheGlobalScope();
  // Names the library exports without calling them itself would only bite
  // another build; they are refused all the same.
  hazards.insert(library.defined.begin(), library.defined.end());
  std::set<std::string> clashes;
  std::set_intersection(self.defined.begin(), self.defined.end(), hazards.begin(), hazards.end(),
                        std::inserter(clashes, clashes.end()));
  std::string list;
  for (const std::string& name : clashes) list += " " + name;
  EXPECT_TRUE(clashes.empty()) << "exported by the test binary:" << list;
}

}  // namespace
