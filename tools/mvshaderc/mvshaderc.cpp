// mvshaderc: compiles the Direct3D 11 back end's shader set (main/windows/shaders) to byte code
// with D3DCompile and writes it as the library's built-in shader block: one 16-bit size per
// entry in the order of main/mvshaderset.h, the byte codes back to back, LZ-packed and packed as
// text in a C++ string. A Windows program: the build runs it under Wine, whose d3dcompiler_47.dll
// does the compiling.
//
//   mvshaderc SHADERDIR OUTPUT.cpp [--name NAME]
//   mvshaderc --one FILE ENTRY PROFILE [NAME=VALUE...]   (compiles one shader, prints any errors)
//
// Exit codes: 0 success, 1 a shader did not compile or a file could not be read or written,
// 2 bad arguments.
#include <windows.h>
#include <d3dcompiler.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mvarcencode.h"
#include "mvdxbc.h"
#include "mvarchiveformat.h"
#include "mvshaderset.h"

namespace {

using Morva::ShaderKindCount;

// Turns command-line arguments into one of two jobs. Run picks between CompileOne, which checks a
// single shader and prints its size, and CompileSet, which compiles the whole list from ShaderSet
// and writes the packed C++ source. Both get the compiler function from LoadCompiler and pass
// every entry through Compile, which reads the source, compiles it, compares checksums and applies
// the discard rewrite where the entry asks for it. Each step prints its own message to stderr, and
// the int results travel back through Run to become the exit code.
typedef HRESULT(WINAPI *CompileFn)(const void *, SIZE_T, const char *, const D3D_SHADER_MACRO *, ID3DInclude *,
                                   const char *, const char *, UINT, UINT, ID3DBlob **, ID3DBlob **);

// Owns its strings, because Compile lends their character pointers to the compiler; an entry has
// to outlive that call.
struct ShaderEntry {
    std::string File;
    std::string Entry;
    std::string Profile;
    std::vector<std::pair<std::string, std::string>> Defines;
    bool KeepOutput;   // a pixel shader whose SV_TARGET7 says whether to keep the pixel
};

ShaderEntry Entry(const char *file, const char *entry, const char *profile,
                  std::vector<std::pair<std::string, std::string>> defines = {}) {
    // Derived from profile and entry name together: BlitPixel is also ps_4_0 but is not called
    // main, so its code stays as compiled. The --one mode comes through here too and gets the same
    // rewrite.
    const bool keep = strcmp(profile, "ps_4_0") == 0 && strcmp(entry, "main") == 0;
    return ShaderEntry{file, entry, profile, std::move(defines), keep};
}

std::string Num(int value) { return std::to_string(value); }

// Every entry of the block, in block order.
std::vector<ShaderEntry> ShaderSet() {
    using namespace Morva;
    std::vector<ShaderEntry> set;
    // The position in this list is an entry's only identity in the block, so the nesting and order
    // of these loops are part of the format. Vertex entries come first, one per FORMAT.
    for (int format = 0; format < ShaderStandardVertexCount; format++)
        set.push_back(Entry("mvvertex.hlsl", "main", "vs_4_0", {{"FORMAT", Num(format)}}));
    // Untextured entries: GENERIC varies fastest, so an entry sits at kind * 2 + generic within
    // this group; kind 3 with generic 1 is at 7.
    for (int kind = 0; kind < ShaderKindCount; kind++)
        for (int generic = 0; generic < 2; generic++)
            set.push_back(Entry("mvpixel.hlsl", "main", "ps_4_0",
                                {{"TEXTURED", "0"}, {"FAMILY", "0"}, {"KIND", Num(kind)}, {"SWITCH", "0"},
                                 {"IGNORE_ALPHA", "0"}, {"GENERIC", Num(generic)}}));
    // Each family takes ShaderKindCount * 8 entries. Within one kind the place is switch * 4 +
    // ignoreAlpha * 2 + generic, so 1, 0, 1 gives 5.
    for (int family = 0; family < ShaderTexturedFamilyCount; family++)
        for (int kind = 0; kind < ShaderKindCount; kind++)
            for (int shaderSwitch = 0; shaderSwitch < 2; shaderSwitch++)
                for (int ignoreAlpha = 0; ignoreAlpha < 2; ignoreAlpha++)
                    for (int generic = 0; generic < 2; generic++)
                        set.push_back(Entry("mvpixel.hlsl", "main", "ps_4_0",
                                            {{"TEXTURED", "1"}, {"FAMILY", Num(family)}, {"KIND", Num(kind)},
                                             {"SWITCH", Num(shaderSwitch)}, {"IGNORE_ALPHA", Num(ignoreAlpha)},
                                             {"GENERIC", Num(generic)}}));
    // The two CHANNEL -1 entries precede the per-channel ones. Counted from here, a channel's
    // entry is at 2 + reversed * ShaderMaskSetCount + channel.
    set.push_back(Entry("mvmask.hlsl", "main", "ps_4_0", {{"CHANNEL", "-1"}, {"REVERSED", "0"}}));
    set.push_back(Entry("mvmask.hlsl", "main", "ps_4_0", {{"CHANNEL", "-1"}, {"REVERSED", "1"}}));
    for (int reversed = 0; reversed < 2; reversed++)
        for (int channel = 0; channel < ShaderMaskSetCount; channel++)
            set.push_back(Entry("mvmask.hlsl", "main", "ps_4_0", {{"CHANNEL", Num(channel)}, {"REVERSED", Num(reversed)}}));
    set.push_back(Entry("mvblit.hlsl", "BlitVertex", "vs_4_0"));
    set.push_back(Entry("mvblit.hlsl", "BlitVertex8", "vs_4_0"));
    set.push_back(Entry("mvblit.hlsl", "BlitPixel", "ps_4_0"));
    return set;
}

// Binary mode keeps the bytes as they are on disk. An empty file still counts as read and gives an
// empty text; a file that does not open returns false and leaves *text alone.
bool ReadFile(const std::string &path, std::string *text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    *text = buffer.str();
    return true;
}

// #include "name" resolved in the shader folder.
class FolderInclude : public ID3DInclude {
  public:
    explicit FolderInclude(std::string folder) : Folder(std::move(folder)) {}
    // The include type and the including file are ignored: every name is joined to the one folder,
    // so a nested include resolves from there as well.
    HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE, const char *name, const void *, const void **data,
                                   UINT *bytes) override {
        std::string *text = new std::string;
        if (!ReadFile(Folder + "/" + name, text)) {
            delete text;
            return E_FAIL;
        }
        // Each text has its own heap string so that the pointer handed out stays valid when Texts
        // grows. Strings stored directly in the vector could move, and a short one keeps its
        // characters inside the object.
        Texts.push_back(text);
        *data = text->data();
        *bytes = static_cast<UINT>(text->size());
        return S_OK;
    }
    // Frees nothing; the texts live until the destructor runs, so this object must outlast the
    // compile call that uses it.
    HRESULT STDMETHODCALLTYPE Close(const void *) override { return S_OK; }
    ~FolderInclude() {
        for (std::string *text : Texts) delete text;
    }

  private:
    std::string Folder;
    std::vector<std::string *> Texts;
};

// The module is never unloaded, since the returned function pointer is only valid while the DLL
// stays loaded.
CompileFn LoadCompiler() {
    HMODULE module = LoadLibraryW(L"d3dcompiler_47.dll");
    if (module == nullptr) {
        fprintf(stderr, "mvshaderc: d3dcompiler_47.dll cannot be loaded\n");
        return nullptr;
    }
    CompileFn compile = reinterpret_cast<CompileFn>(reinterpret_cast<void *>(GetProcAddress(module, "D3DCompile")));
    if (compile == nullptr) fprintf(stderr, "mvshaderc: d3dcompiler_47.dll has no D3DCompile\n");
    return compile;
}

// Names an entry in messages, for example "mvmask.hlsl main ps_4_0 CHANNEL=-1 REVERSED=0". The
// defines are needed because many entries share file, entry and profile.
std::string Describe(const ShaderEntry &entry) {
    std::string text = entry.File + " " + entry.Entry + " " + entry.Profile;
    for (const auto &define : entry.Defines) text += " " + define.first + "=" + define.second;
    return text;
}

// Compiles one entry; prints the compiler's messages when it fails.
bool Compile(CompileFn compile, const std::string &folder, const ShaderEntry &entry, std::vector<uint8_t> *code) {
    std::string source;
    if (!ReadFile(folder + "/" + entry.File, &source)) {
        fprintf(stderr, "mvshaderc: cannot read %s/%s\n", folder.c_str(), entry.File.c_str());
        return false;
    }
    std::vector<D3D_SHADER_MACRO> macros;
    // Only pointers into entry.Defines are stored here, not copies.
    for (const auto &define : entry.Defines) macros.push_back({define.first.c_str(), define.second.c_str()});
    // D3DCompile takes no macro count; it stops at this null pair.
    macros.push_back({nullptr, nullptr});
    FolderInclude include(folder);
    ID3DBlob *blob = nullptr, *errors = nullptr;
    const HRESULT result = compile(source.data(), source.size(), entry.File.c_str(), macros.data(), &include,
                                   entry.Entry.c_str(), entry.Profile.c_str(), D3DCOMPILE_ENABLE_STRICTNESS, 0, &blob,
                                   &errors);
    // The message blob can also arrive with a successful compile, carrying warnings. The size test
    // skips a blob that holds no more than a terminating zero.
    if (errors != nullptr) {
        if (FAILED(result) || errors->GetBufferSize() > 1)
            fprintf(stderr, "%s: %.*s\n", Describe(entry).c_str(), static_cast<int>(errors->GetBufferSize()),
                    static_cast<const char *>(errors->GetBufferPointer()));
        errors->Release();
    }
    if (FAILED(result) || blob == nullptr) {
        fprintf(stderr, "mvshaderc: %s did not compile (0x%08lx)\n", Describe(entry).c_str(),
                static_cast<unsigned long>(result));
        if (blob != nullptr) blob->Release();
        return false;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(blob->GetBufferPointer());
    // Copied before Release, because the bytes belong to the blob.
    code->assign(bytes, bytes + blob->GetBufferSize());
    blob->Release();
    // The compiler's own checksum proves ours before we write one of our own.
    uint32_t checksum[4];
    // The checksum occupies bytes 4 to 19 and covers everything from byte 20. Without this test
    // the size subtraction below would wrap around for a shorter result.
    if (code->size() < 20) return false;
    MvShader::DxbcChecksum(code->data() + 20, code->size() - 20, checksum);
    if (memcmp(checksum, code->data() + 4, 16) != 0) {
        fprintf(stderr, "mvshaderc: %s: the container checksum is not the compiler's\n", Describe(entry).c_str());
        return false;
    }
    // The compiler in use has no discard statement: the keep output becomes one.
    std::string error;
    // Has to come after the comparison above, which needs the compiler's untouched bytes; the
    // rewrite changes code in place.
    if (entry.KeepOutput && !MvShader::OutputToDiscard(code, "SV_TARGET", 7, &error)) {
        fprintf(stderr, "mvshaderc: %s: %s\n", Describe(entry).c_str(), error.c_str());
        return false;
    }
    return true;
}

// Returns the bad-arguments exit code so that callers can return the call directly.
int BadUsage(const char *why) {
    fprintf(stderr, "mvshaderc: %s\nusage: mvshaderc SHADERDIR OUTPUT.cpp [--name NAME]\n"
                    "       mvshaderc --one FILE ENTRY PROFILE [NAME=VALUE...]\n",
            why);
    return 2;
}

int CompileOne(const std::vector<std::string> &args) {
    if (args.size() < 3) return BadUsage("--one needs FILE ENTRY PROFILE");
    const std::string path = args[0];
    // Splits at the last separator of either kind: shaders/mvpixel.hlsl gives folder shaders and
    // file mvpixel.hlsl, and a bare file name uses the current folder. Includes are then looked up
    // beside the shader.
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    ShaderEntry entry = Entry(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1, args[1].c_str(),
                              args[2].c_str());
    for (size_t i = 3; i < args.size(); i++) {
        // Splits at the first equals sign, so A=B=C defines A as B=C, and A= defines it with an
        // empty value.
        const size_t equals = args[i].find('=');
        if (equals == std::string::npos) return BadUsage("a define needs NAME=VALUE");
        entry.Defines.push_back({args[i].substr(0, equals), args[i].substr(equals + 1)});
    }
    const CompileFn compile = LoadCompiler();
    if (compile == nullptr) return 1;
    std::vector<uint8_t> code;
    if (!Compile(compile, folder, entry, &code)) return 1;
    printf("%zu bytes\n", code.size());
    return 0;
}

int CompileSet(const std::string &folder, const std::string &output, const std::string &name) {
    const CompileFn compile = LoadCompiler();
    if (compile == nullptr) return 1;
    const std::vector<ShaderEntry> set = ShaderSet();
    // Checked before any compiling: entries are found by position, so a list of another length
    // would not match what the library expects.
    if (set.size() != static_cast<size_t>(Morva::ShaderCodeEntryCount)) {
        fprintf(stderr, "mvshaderc: the set has %zu entries, the library expects %d\n", set.size(),
                Morva::ShaderCodeEntryCount);
        return 1;
    }
    // The size table is laid out first, two bytes per entry, and the codes are appended behind it.
    // It is filled by index, which stays right when the vector reallocates.
    std::vector<uint8_t> block(set.size() * 2);
    int failures = 0;
    for (size_t i = 0; i < set.size(); i++) {
        std::vector<uint8_t> code;
        if (!Compile(compile, folder, set[i], &code)) {
            // Carries on after a failure so that one run reports every broken shader; the block is
            // abandoned after the loop.
            failures++;
            continue;
        }
        if (code.size() > 0xFFFF) {
            fprintf(stderr, "mvshaderc: %s is %zu bytes, more than a 16-bit size holds\n", Describe(set[i]).c_str(),
                    code.size());
            failures++;
            continue;
        }
        // Low byte first: a code of 300 bytes is stored as 44, 1.
        block[i * 2] = static_cast<uint8_t>(code.size());
        block[i * 2 + 1] = static_cast<uint8_t>(code.size() >> 8);
        // No offset is stored. A code starts at the table size plus the sizes of all entries
        // before it, so codes must be appended in table order.
        block.insert(block.end(), code.begin(), code.end());
    }
    if (failures > 0) return 1;
    const std::vector<uint8_t> lz = MvArc::LzEncode(block.data(), block.size());
    // The library decodes it again at start-up; make sure it will.
    std::vector<uint8_t> check(block.size());
    // Three things must hold: the encoder produced something, the decoder reports the full length,
    // and the decoded bytes equal the block.
    if (lz.empty() || Morva::LzDecode(lz.data(), lz.size(), check.data(), check.size()) !=
                          static_cast<int64_t>(block.size()) || check != block) {
        fprintf(stderr, "mvshaderc: the packed block does not decode to itself\n");
        return 1;
    }
    const std::string text = MvArc::EncodeTextPackedImage(lz.data(), lz.size());
    const std::string source = "// The Direct3D 11 shader set: " + std::to_string(set.size()) + " entries, " +
                               std::to_string(block.size()) + " bytes; made by mvshaderc from " +
                               "main/windows/shaders.\n" + MvArc::CppStringDefinition(name, text);
    // Opening truncates the file, so it waits until everything has compiled and decoded; an
    // earlier failure leaves an existing output as it was.
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(source.data(), static_cast<std::streamsize>(source.size()))) {
        fprintf(stderr, "mvshaderc: cannot write %s\n", output.c_str());
        return 1;
    }
    printf("mvshaderc: %zu shaders, %zu bytes, LZ %zu bytes, text %zu characters\n", set.size(), block.size(),
           lz.size(), text.size());
    return 0;
}

int Run(const std::vector<std::string> &args) {
    // Recognised only as the first argument; further along, --one is rejected as an unknown
    // option.
    if (!args.empty() && args[0] == "--one") return CompileOne(std::vector<std::string>(args.begin() + 1, args.end()));
    std::vector<std::string> positional;
    std::string name = "MorvaShaderCode";
    for (size_t i = 0; i < args.size(); i++) {
        // Takes the next argument as the name even if it starts with a dash, and the last --name
        // wins. Without a following argument it falls through to the unknown option case.
        if (args[i] == "--name" && i + 1 < args.size()) {
            name = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return BadUsage("unknown option");
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return BadUsage("a SHADERDIR and an OUTPUT file are needed");
    return CompileSet(positional[0], positional[1], name);
}

} // namespace

int main(int argc, char **argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
