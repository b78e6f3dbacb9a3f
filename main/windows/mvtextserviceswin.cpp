// Text input start-up and the text services framework: the thread manager and the UI element
// sink through which the candidate lists of newer IMEs reach the library.
#include <initguid.h>

#include "mvime.h"
#include "mvwindow.h"
#include "../mvinputstring.h"

#include <msctf.h>
#include <new>

namespace Morva {

namespace {

// The thread manager's class and the candidate list element, which the system headers lack.
const CLSID ThreadManagerClassId = {0x529a9e6b, 0x6587, 0x4f23, {0xab, 0x9e, 0x9c, 0x7d, 0x68, 0x3e, 0x3c, 0x50}};
const IID CandidateListElementId = {0xea1ea138, 0x19df, 0x11d7, {0xa6, 0xd2, 0x00, 0x06, 0x5b, 0x84, 0x43, 0x5c}};
constexpr DWORD UiElementEnabledOnly = 0x4;
// Marks that ActivateEx has not succeeded yet; ReleaseTextServices calls Deactivate only when the
// stored id differs from it.
constexpr DWORD NoClientId = 0;

// The order and signatures of these methods are the binary layout of the system's COM interface. A
// call goes through a slot in the virtual table, so moving, adding or dropping a method would send
// calls to the wrong function.
struct M_ITfCandidateListUIElement : public ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD *flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr **manager) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT *count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelection(UINT *index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR *text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPageIndex(UINT *index, UINT size, UINT *pageCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPageIndex(UINT *index, UINT pageCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT *page) = 0;
};

// The 23 colours of the text input by index, and which of them start switched off.
const COLORREF DefaultColors[ImeColorCount] = {
    RGB(255, 255, 255), RGB(0, 0, 0),     RGB(255, 255, 255), RGB(0, 0, 0),     RGB(128, 128, 128), RGB(255, 255, 255),
    RGB(0, 0, 0),       RGB(0, 0, 0),     RGB(255, 255, 0),   RGB(0, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 0, 0),   RGB(255, 255, 255), RGB(0, 0, 0),     RGB(255, 0, 0),     RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 0), RGB(0, 0, 0),       RGB(255, 255, 20), RGB(0, 0, 0),
};

// Copies the strings and the selection of a candidate list element into the candidate block.
void CopyCandidates(M_ITfCandidateListUIElement *element) {
    OsApiTable &os = Os();
    UINT count = 0, selection = 0;
    if (FAILED(element->GetCount(&count))) return;
    // The result is not checked; selection starts at 0 for the case that the call fails.
    element->GetSelection(&selection);
    // Bounds both allocations: of 5000 reported candidates the first 4096 are copied.
    if (count > 4096) count = 4096;
    // An empty list still asks for one slot, so that a null result means only that memory ran out.
    // The slots have to start zeroed, since the loops below take a null string or a zero length as
    // not fetched.
    BSTR *strings = static_cast<BSTR *>(MV_CALLOC(sizeof(BSTR) * (count > 0 ? count : 1)));
    int *lengths = static_cast<int *>(MV_CALLOC(sizeof(int) * (count > 0 ? count : 1)));
    if (strings == nullptr || lengths == nullptr) {
        LogFormat(L"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                  static_cast<int>((sizeof(BSTR) + sizeof(int)) * count));
    } else {
        for (UINT i = 0; i < count; i++) {
            // A candidate that cannot be fetched keeps its slot and becomes an empty string below.
            // Dropping it would shift the later indices, and the selection would point at the
            // wrong entry.
            if (FAILED(element->GetString(i, &strings[i])) || strings[i] == nullptr) continue;
            int length = 0;
            while (strings[i][length] != 0) length++;
            lengths[i] = length;
        }
        static const wchar_t Empty[] = L"";
        const wchar_t **views = static_cast<const wchar_t **>(MV_CALLOC(sizeof(wchar_t *) * (count > 0 ? count : 1)));
        if (views != nullptr) {
            for (UINT i = 0; i < count; i++) views[i] = strings[i] != nullptr ? strings[i] : Empty;
            StoreImeCandidates(views, lengths, static_cast<int>(count), static_cast<int>(selection));
            MV_FREE(views);
        }
        // GetString hands over ownership of each BSTR, so they are freed here, but only once
        // StoreImeCandidates has returned, because the views point into them.
        for (UINT i = 0; i < count; i++)
            if (strings[i] != nullptr && os.SysFreeString != nullptr) os.SysFreeString(strings[i]);
    }
    MV_FREE(strings);
    MV_FREE(lengths);
}

// Looks the element up by its id and asks it for the candidate interface. Null covers a missing
// thread manager, an id that is not found and elements of other kinds. A non-null result carries a
// reference that the caller must release.
M_ITfCandidateListUIElement *CandidateElement(DWORD id) {
    ITfThreadMgrEx *manager = static_cast<ITfThreadMgrEx *>(ImeState.ThreadManager);
    if (manager == nullptr) return nullptr;
    ITfUIElementMgr *elements = nullptr;
    if (FAILED(manager->QueryInterface(IID_ITfUIElementMgr, reinterpret_cast<void **>(&elements))) || elements == nullptr)
        return nullptr;
    ITfUIElement *element = nullptr;
    M_ITfCandidateListUIElement *candidates = nullptr;
    if (SUCCEEDED(elements->GetUIElement(id, &element)) && element != nullptr) {
        if (FAILED(element->QueryInterface(CandidateListElementId, reinterpret_cast<void **>(&candidates)))) candidates = nullptr;
        element->Release();
    }
    elements->Release();
    return candidates;
}

} // namespace

// The UI element sink: candidate lists are copied for the library to draw, and the framework is
// told not to show its own window for them.
class MV_UIElementSink : public ITfUIElementSink {
public:
    // The first reference belongs to ImeState.Sink and is dropped by ReleaseTextServices.
    MV_UIElementSink() : References(1) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
        if (object == nullptr) return E_INVALIDARG;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ITfUIElementSink)) {
            *object = static_cast<ITfUIElementSink *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++References); }
    // The object is built with placement new in MV_ALLOC memory, so delete cannot be used: the
    // destructor is called and the block freed by hand. The count is kept in a local because the
    // member is gone by the time of the return.
    ULONG STDMETHODCALLTYPE Release() override {
        const long left = --References;
        if (left == 0) {
            this->~MV_UIElementSink();
            MV_FREE(this);
        }
        return static_cast<ULONG>(left);
    }

    // The answer starts as TRUE so that elements other than candidate lists are still shown by the
    // system, and turns to FALSE only once the candidates have been handled here.
    HRESULT STDMETHODCALLTYPE BeginUIElement(DWORD id, WINBOOL *show) override {
        if (show != nullptr) *show = TRUE;
        M_ITfCandidateListUIElement *element = CandidateElement(id);
        if (element == nullptr) return S_OK;
        ImeState.OpenCandidateLists++;
        ImeNoteActivity();
        CopyCandidates(element);
        element->Release();
        if (show != nullptr) *show = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD id) override {
        M_ITfCandidateListUIElement *element = CandidateElement(id);
        if (element == nullptr) return S_OK;
        ImeNoteActivity();
        CopyCandidates(element);
        element->Release();
        return S_OK;
    }
    // The lookup keeps the end of another kind of element from lowering the count. With two lists
    // open, the first end takes it from 2 to 1 and keeps the candidates; the second reaches 0 and
    // frees them.
    HRESULT STDMETHODCALLTYPE EndUIElement(DWORD id) override {
        M_ITfCandidateListUIElement *element = CandidateElement(id);
        if (element == nullptr) return S_OK;
        element->Release();
        if (ImeState.OpenCandidateLists > 0) ImeState.OpenCandidateLists--;
        if (ImeState.OpenCandidateLists == 0) FreeImeCandidates();
        return S_OK;
    }

private:
    virtual ~MV_UIElementSink() = default;
    long References;
};

namespace {

// Undoes StartTextServices from whatever step it reached, as each part is guarded by its own
// pointer, cookie or id. The sink is unregistered while the source and the manager still exist,
// and our own reference to it goes last. The resets at the end make a second call do nothing.
void ReleaseTextServices() {
    ImeStateRecord &ime = ImeState;
    ITfSource *source = static_cast<ITfSource *>(ime.Source);
    ITfThreadMgrEx *manager = static_cast<ITfThreadMgrEx *>(ime.ThreadManager);
    if (source != nullptr) {
        if (ime.SinkCookie != TF_INVALID_COOKIE) source->UnadviseSink(ime.SinkCookie);
        source->Release();
    }
    if (manager != nullptr) {
        if (ime.ClientId != NoClientId) manager->Deactivate();
        manager->Release();
    }
    if (ime.Sink != nullptr) ime.Sink->Release();
    ime.Source = nullptr;
    ime.ThreadManager = nullptr;
    ime.Sink = nullptr;
    ime.SinkCookie = TF_INVALID_COOKIE;
    ime.ClientId = NoClientId;
    ime.OpenCandidateLists = 0;
}

// A step that fails leaves the text services out; its text is logged by the caller.
struct TextServicesFailure {
    const wchar_t *Text;
    unsigned Code;
};

// Each object goes into ImeState as soon as it exists, so that a later step that fails can call
// ReleaseTextServices and take back exactly what was reached. A null Text in the result means
// success.
TextServicesFailure StartTextServices() {
    ImeStateRecord &ime = ImeState;
    OsApiTable &os = Os();
    // TF_INVALID_COOKIE is not 0, so a zeroed record alone would not say that no sink is
    // registered.
    ime.SinkCookie = TF_INVALID_COOKIE;
    ime.ClientId = NoClientId;
    ITfThreadMgrEx *manager = nullptr;
    HRESULT result = os.CoCreateInstance(ThreadManagerClassId, nullptr, CLSCTX_INPROC_SERVER, IID_ITfThreadMgrEx,
                                         reinterpret_cast<void **>(&manager));
    if (FAILED(result) || manager == nullptr) {
        return {L"テキストサービスのスレッドマネージャーの作成に失敗しました", static_cast<unsigned>(result)};
    }
    ime.ThreadManager = manager;
    TfClientId client = NoClientId;
    result = manager->ActivateEx(&client, UiElementEnabledOnly);
    if (FAILED(result)) {
        ReleaseTextServices();
        return {L"テキストサービスの開始に失敗しました", static_cast<unsigned>(result)};
    }
    ime.ClientId = client;
    void *memory = MV_ALLOC(sizeof(MV_UIElementSink));
    if (memory == nullptr) {
        ReleaseTextServices();
        return {L"テキストサービスの UI エレメントシンクのメモリ確保に失敗しました", 0};
    }
    ime.Sink = new (memory) MV_UIElementSink();
    ITfSource *source = nullptr;
    result = manager->QueryInterface(IID_ITfSource, reinterpret_cast<void **>(&source));
    if (FAILED(result) || source == nullptr) {
        ReleaseTextServices();
        return {L"テキストサービスのソースの取得に失敗しました", static_cast<unsigned>(result)};
    }
    ime.Source = source;
    DWORD cookie = TF_INVALID_COOKIE;
    result = source->AdviseSink(IID_ITfUIElementSink, static_cast<ITfUIElementSink *>(ime.Sink), &cookie);
    if (FAILED(result)) {
        ReleaseTextServices();
        return {L"テキストサービスの UI エレメントシンクの登録に失敗しました", static_cast<unsigned>(result)};
    }
    ime.SinkCookie = cookie;
    return {nullptr, 0};
}

} // namespace

int InitializeTextInput() {
    LogText(L"文字コードバッファの初期化を行います... ");
    ImeStateRecord &ime = ImeState;
    const ImeSettings settings = ime.Settings;
    const HIMC savedContext = ime.SavedContext;
    const int detached = ime.ContextDetached;
    const int enabled = ime.Enabled;
    memset(&ime, 0, sizeof(ime));
    ime.Settings = settings;
    ime.SavedContext = savedContext;
    ime.ContextDetached = detached;
    ime.Enabled = enabled;
    ResetTextInputState();
    if (!ime.Settings.UseIme && WindowState.MainWindow != nullptr) ImeEnableForWindow(0);
    for (int i = 0; i < ImeColorCount; i++) {
        ime.Colors[i] = DefaultColors[i];
        ime.ColorSwitches[i] = (i == 7 || i == 12 || i == 18) ? 0 : 1;
    }
    TextServicesFailure failure = {nullptr, 0};
    if (SystemInfo.OsCode >= OsCode_Windows7 && !ime.Settings.TextServicesOff) failure = StartTextServices();
    LogFormat(L"完了しました");
    if (failure.Text != nullptr) LogFormat(L"%s  エラーコード 0x%x", LogTranslate(failure.Text), failure.Code);
    return 0;
}

int EndTextServices() {
    ReleaseTextServices();
    return 0;
}

} // namespace Morva
