// The load settings of graphs: plain library-wide values copied into every load when it starts.
#include "mvgraph.h"

namespace Morva {

// Keeps the graph load settings in one global record that the setters here edit one field at a
// time. A setter either normalizes its argument or refuses it with -1 and leaves the record as it
// was; success is 0.
GraphDeviceCaps GraphCaps;

namespace {

GraphLoadSettingsRecord DefaultLoadSettings() {
    GraphLoadSettingsRecord settings = {};
    settings.Params.DrawValidZBuffer = 1;
    settings.Params.UseManagedTexture = 1;
    return settings;
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

} // namespace

GraphLoadSettingsRecord GraphLoadSettings = DefaultLoadSettings();

void ResetGraphLoadSettings() {
    GraphLoadSettings = DefaultLoadSettings();
    GraphLoadSettings.Params.AlphaTest = 1;   // as the draw state's start-up leaves it
}

int SetTransColor(int red, int green, int blue) {
    // Clamping keeps each channel within its own byte: red 300, green -5 and blue 16 become 255, 0
    // and 16, which pack to 0xFF0010.
    GraphLoadSettings.Params.TransColor = Clamp255(red) << 16 | Clamp255(green) << 8 | Clamp255(blue);
    return 0;
}

int SetUseTransColor(int flag) {
    // Stored inverted, so the zeroed default record means that the feature is on.
    GraphLoadSettings.NotUseTransColor = flag ? 0 : 1;
    return 0;
}

int SetBleedTransColorEdges(int flag) {
    GraphLoadSettings.BleedTransColorEdges = flag ? 1 : 0;
    return 0;
}

int SetUseAsyncLoad(int flag) {
    GraphLoadSettings.UseAsyncLoad = flag ? 1 : 0;
    return 0;
}

int SetKeepRestoreSource(int flag) {
    GraphLoadSettings.NotKeepRestoreSource = flag ? 0 : 1;
    return 0;
}

int SetMaxTextureSize(int size) {
    if (size < 0) return -1;
    GraphLoadSettings.Params.MaxTextureSize = size;
    return 0;
}

int SetGraphColorBitDepth(int bits) {
    if (bits != 0 && bits != 16 && bits != 32) return -1;
    GraphLoadSettings.Params.ColorBitDepth = bits;
    return 0;
}

} // namespace Morva
