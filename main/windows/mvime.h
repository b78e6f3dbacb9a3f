// The IME: composition and candidates captured from the window messages or from the text services
// framework, enabling and disabling it for the window, and the text services objects.
#ifndef MVIME_H
#define MVIME_H

#include "mvwin.h"

namespace Morva {

constexpr int ImeCompositionChars = 512;
constexpr int ImeMaxClauses = 1024;
constexpr int ImeColorCount = 23;

struct ImeSettings {
    int UseIme;                    // the IME is wanted even without an active text-input handle
    int TextServicesOff;           // candidates only through the window messages
    int CompositionLimit;          // cut the composition to what still fits into the active handle
};

class MV_UIElementSink;

struct ImeStateRecord {
    // Kept when text input starts again.
    ImeSettings Settings;
    HIMC SavedContext;             // the window's context while it is detached
    int ContextDetached;
    int Enabled;                   // 1 enabled, 0 disabled, -1 not applied yet

    int CompositionActive;
    wchar_t Composition[ImeCompositionChars];
    int CompositionLength;
    int CompositionCursor;         // characters; a surrogate pair counts as one
    int ClauseOffsets[ImeMaxClauses];
    int ClauseCount;
    unsigned char Attributes[ImeMaxClauses];
    int AttributeCount;
    CANDIDATELIST *Candidates;     // the system's candidate list layout, from the memory manager
    int LastActivityTime;
    int ShowFlag;
    COLORREF Colors[ImeColorCount];
    int ColorSwitches[ImeColorCount];   // colours that are used only when switched on
    int OpenStatus;
    int ResetStep;                 // the reset sequence after activation changes: 0 none, 1..4
    wchar_t ResetSaved[ImeCompositionChars];
    int ResetSavedLength;
    int ReconvertPending;
    int ReconvertStart, ReconvertEnd;

    // Text services.
    void *ThreadManager;           // ITfThreadMgrEx
    void *Source;                  // ITfSource
    DWORD SinkCookie;
    MV_UIElementSink *Sink;
    DWORD ClientId;
    int OpenCandidateLists;
};
extern ImeStateRecord ImeState;

// Text input's start-up (the character buffer, the IME state, the text services where the system
// has them) and the text services' end; text-input handles go with the window's end.
int InitializeTextInput();
int EndTextServices();
void ImeEnableForWindow(int enable);
LRESULT HandleImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ImeActivationChanged(int active);
void FreeImeCandidates();
// Replaces the candidate block with one of count strings in the system's list layout.
int StoreImeCandidates(const wchar_t *const *strings, const int *lengths, int count, int selection);
void ImeNoteActivity();

} // namespace Morva

#endif
