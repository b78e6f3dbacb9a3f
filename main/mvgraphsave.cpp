// Reading the screen and render-target graphs back into base images, and saving those and any
// base image as image files (the encoders are mvimageencode*.cpp). The back end in use reads the
// pixels (its table's ReadPixels).
//
// "The screen" is the one picture the front and back screens both draw into: what the next
// present shows (the on-screen log, drawn over a copy for the window alone, is not part of it),
// whichever draw target is set. Its pixels read opaque, as the window shows them; so do those of
// a render target made without alpha.
#include "mvgraphbackend.h"
#include "mvbaseimage.h"

namespace Morva {

namespace {

int ReadFailure(const wchar_t *why) {
    LogErrorFormat(GraphErrorRead, L"画素を読み取れません: %s", LogTranslate(why));
    return -1;
}

void MakeOpaque(BaseImage *image) {
    for (int y = 0; y < image->Height; y++) {
        uint8_t *row = static_cast<uint8_t *>(image->Pixels) + size_t(y) * image->Pitch;
        for (int x = 0; x < image->Width; x++) row[4 * x + 3] = 255;
    }
}

// The rectangle (x, y, width, height) of the screen (graph -2 or -4) or of a graph on a render
// target, into a new ARGB8 image; whole: the graph's whole rectangle instead.
int ReadBack(int graph, bool whole, int x, int y, int width, int height, BaseImage *image) {
    if (image == nullptr) return -1;
    memset(image, 0, sizeof(*image));
    const bool screen = graph == ScreenFrontHandle || graph == ScreenBackHandle;
    const GraphRecord *record = screen ? nullptr : ReadyGraph(graph);
    if (!screen && record == nullptr) return -1;   // not a graph: no log line, as for every call
    if (!GraphicsState.Initialized || !Backend().Active()) return ReadFailure(L"画面がありません");
    GraphOrig *orig = nullptr;
    int originX = 0, originY = 0, limitX, limitY;
    if (screen) {
        GetScreenSize(&limitX, &limitY);
    } else {
        orig = record->Orig;
        if (orig == nullptr || !orig->FormatDesc.DrawValid) return ReadFailure(L"描画可能グラフィックではありません");
        originX = record->OrigX, originY = record->OrigY;
        limitX = record->Width, limitY = record->Height;
    }
    if (whole) x = 0, y = 0, width = limitX, height = limitY;
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || int64_t(x) + width > limitX || int64_t(y) + height > limitY)
        return ReadFailure(L"範囲が画面かグラフィックの外にあります");
    if (Backend().ReadPixels(orig, originX + x, originY + y, width, height, image) != 0) {
        memset(image, 0, sizeof(*image));
        return ReadFailure(L"描画装置から読み取れませんでした");
    }
    if (screen || !orig->FormatDesc.AlphaChannel) MakeOpaque(image);
    return 0;
}

int SaveRead(int graph, bool whole, int x, int y, int width, int height, const wchar_t *path, int fileType, int quality) {
    BaseImage image;
    if (ReadBack(graph, whole, x, y, width, height, &image) != 0) return -1;
    const int result = SaveBaseImageFile(path, &image, fileType, quality);
    ReleaseBaseImage(&image);
    return result;
}

} // namespace

int ScreenReadPixels(int x, int y, int width, int height, BaseImage *image) {
    return ReadBack(ScreenBackHandle, false, x, y, width, height, image);
}

int GraphReadPixels(int graph, BaseImage *image) { return ReadBack(graph, true, 0, 0, 0, 0, image); }

int ScreenSaveFile(const wchar_t *path, int fileType, int quality) {
    return SaveRead(ScreenBackHandle, true, 0, 0, 0, 0, path, fileType, quality);
}

int ScreenSaveRectFile(int x, int y, int width, int height, const wchar_t *path, int fileType, int quality) {
    return SaveRead(ScreenBackHandle, false, x, y, width, height, path, fileType, quality);
}

int GraphSaveFile(int graph, const wchar_t *path, int fileType, int quality) {
    return SaveRead(graph, true, 0, 0, 0, 0, path, fileType, quality);
}

int SaveBaseImageFile(const wchar_t *path, const BaseImage *image, int fileType, int quality) {
    wchar_t fullPath[FilePathChars];
    if (path == nullptr || path[0] == 0 || ConvertFullPath(path, fullPath, sizeof(fullPath)) != 0) {
        LogErrorFormat(ImageErrorWrite, L"画像ファイルの名前が不正です");
        return -1;
    }
    EncodedImage file;
    if (EncodeBaseImage(image, fileType, quality, &file) != 0) return -1;
    const int result = WritePlainFile(fullPath, file.Data, file.Size);
    ReleaseEncodedImage(&file);
    if (result != 0) LogErrorFormat(ImageErrorWrite, L"画像ファイル %s を書き出せませんでした", fullPath);
    return result;
}

} // namespace Morva
