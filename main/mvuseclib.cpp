// Glue to the image decoding libraries: JPEG through libjpeg(-turbo) and PNG through libpng,
// both reading from a library stream. Their errors jump back here; the decoder then releases the
// library state and what it allocated.
#include "mvbaseimage.h"

#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace Morva {

// The libraries' messages are ASCII.
void LogImageLibraryFailure(const wchar_t *kind, const char *why, void (*log)(const wchar_t *kind, const wchar_t *why)) {
    wchar_t text[160];
    size_t i = 0;
    for (; why != nullptr && why[i] != 0 && i + 1 < sizeof(text) / sizeof(text[0]); i++)
        text[i] = wchar_t(static_cast<unsigned char>(why[i]));
    text[i] = 0;
    log(kind, text);
}

// ---- JPEG ------------------------------------------------------------------------------------------------

namespace {

constexpr size_t JpegBufferBytes = 4096;

// Pub must stay the first member: libjpeg keeps only its address in cinfo->src, and the callbacks
// cast that back to the whole record.
struct StreamJpegSource {
    jpeg_source_mgr Pub;
    StreamData *Stream;
    JOCTET *Buffer;
    int64_t Left;          // bytes of the stream not yet read
    int StartOfFile;
    int RanDry;            // the data ended and an end-of-image marker was made up
    // The warning count just after the first made-up marker. LoadJpegImage compares it with the
    // final count to see whether the decoder complained again.
    long WarningsWhenDry;
};

// Pub comes first here too, since JpegErrorExit casts cinfo->err back to this record.
struct JpegErrorState {
    jpeg_error_mgr Pub;
    jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this never returns. The text is formatted into the job before the jump, so
// it outlives the decoder that JpegFail destroys.
void JpegErrorExit(j_common_ptr cinfo) {
    JpegErrorState *state = reinterpret_cast<JpegErrorState *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, state->Message);
    longjmp(state->Jump, 1);
}

// Warnings are counted (a corrupt or cut stream shows up as warnings) but not printed.
void JpegOutputMessage(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<StreamJpegSource *>(cinfo->src)->StartOfFile = 1;
}

// Loads the next block of at most 4096 bytes. Left bounds the request, so a short read means
// failure and the partial block is dropped, as if the data had ended.
boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
    StreamJpegSource *src = reinterpret_cast<StreamJpegSource *>(cinfo->src);
    size_t n = src->Left < int64_t(JpegBufferBytes) ? size_t(src->Left) : JpegBufferBytes;
    if (n > 0 && src->Stream->Ops.Read(src->Buffer, 1, n, src->Stream->Handle) != n) n = 0;
    if (n == 0) {
        // Without a first byte there is nothing to decode, so this jumps out through JpegErrorExit
        // instead of making up a marker.
        if (src->StartOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->Buffer[0] = 0xFF;
        src->Buffer[1] = JPEG_EOI;
        n = 2;
        // Taken after WARNMS has counted its own warning: with none before, the mark is 1. Later
        // dry refills must not move it, or their warnings would go unnoticed.
        if (!src->RanDry) src->WarningsWhenDry = cinfo->err->num_warnings;
        src->RanDry = 1;
        src->Left = 0;
    } else {
        src->Left -= int64_t(n);
    }
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = n;
    src->StartOfFile = 0;
    return TRUE;
}

// Skips across blocks: with 1000 bytes buffered, a skip of 5000 uses them up, refills 4096,
// advances 4000 and leaves 96. Past the end each refill brings 2 made-up bytes, so the loop still
// ends.
void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
    StreamJpegSource *src = reinterpret_cast<StreamJpegSource *>(cinfo->src);
    if (count <= 0) return;
    while (count > long(src->Pub.bytes_in_buffer)) {
        count -= long(src->Pub.bytes_in_buffer);
        JpegFillInputBuffer(cinfo);
    }
    src->Pub.next_input_byte += count;
    src->Pub.bytes_in_buffer -= size_t(count);
}

void JpegTermSource(j_decompress_ptr) {}

// Holds what a failure must release. It starts zeroed, so a null pointer or a zero Created means
// there is nothing to give back.
struct JpegJob {
    jpeg_decompress_struct Info;
    JpegErrorState Error;
    uint8_t *Pixels;
    uint8_t *Row;
    int Created;
};

// Whether the scans of a progressive image brought every coefficient of every component to full
// precision (its last successive-approximation bit position, Al, is 0).
bool AllCoefficientsRefined(const jpeg_decompress_struct &info) {
    // libjpeg keeps this table for progressive images only. An entry is -1 until a scan brings the
    // coefficient, so the test for nonzero catches missing ones as well as coarse ones.
    if (info.coef_bits == nullptr) return false;
    for (int c = 0; c < info.num_components; c++)
        for (int k = 0; k < DCTSIZE2; k++)
            if (info.coef_bits[c][k] != 0) return false;
    return true;
}

int JpegFail(JpegJob *job, const char *why) {
    if (job->Created) jpeg_destroy_decompress(&job->Info);
    if (job->Pixels != nullptr) MV_FREE(job->Pixels);
    if (job->Row != nullptr) MV_FREE(job->Row);
    LogImageLibraryFailure(L"JPEG", why, LogImageFailure);
    return ImageBroken;
}

} // namespace

// Returns ImageNotMine on a wrong signature, before anything is allocated, and ImageBroken on
// later failures. The image is written only once decoding has succeeded, and then takes over the
// pixel block.
int LoadJpegImage(StreamData *stream, BaseImage *image) {
    uint8_t signature[2];
    const int64_t size = StreamSize(stream);
    if (size < 2 || !StreamReadExact(stream, signature, 2) || signature[0] != 0xFF || signature[1] != 0xD8)
        return ImageNotMine;
    // The decoder has to see the signature again, and Left counts from the start of the stream.
    stream->Ops.Seek(stream->Handle, 0, 0);

    JpegJob job;
    memset(&job, 0, sizeof(job));
    JpegJob *const volatile jp = &job;
    // The defaults go in first, because jpeg_std_error would overwrite handlers set before it.
    job.Info.err = jpeg_std_error(&job.Error.Pub);
    job.Error.Pub.error_exit = JpegErrorExit;
    job.Error.Pub.output_message = JpegOutputMessage;
    // Set before the decoder is created, since creation can already fail. Every later libjpeg
    // error comes back here with a nonzero result.
    if (setjmp(job.Error.Jump)) return JpegFail(jp, jp->Error.Message);

    jpeg_create_decompress(&job.Info);
    job.Created = 1;
    // Bound libjpeg's own working memory so that a forged header cannot exhaust the process.
    job.Info.mem->max_memory_to_use = sizeof(void *) >= 8 ? 1024L * 1024 * 1024 : 384L * 1024 * 1024;
    // Pool allocation jumps out on failure rather than returning null, so neither result is
    // tested. The permanent pool lasts until the decoder is destroyed.
    StreamJpegSource *src = static_cast<StreamJpegSource *>(
        (*job.Info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&job.Info), JPOOL_PERMANENT, sizeof(StreamJpegSource)));
    memset(src, 0, sizeof(*src));
    src->Buffer = static_cast<JOCTET *>(
        (*job.Info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&job.Info), JPOOL_PERMANENT, JpegBufferBytes));
    src->Stream = stream;
    src->Left = size;
    src->Pub.init_source = JpegInitSource;
    src->Pub.fill_input_buffer = JpegFillInputBuffer;
    src->Pub.skip_input_data = JpegSkipInputData;
    src->Pub.resync_to_restart = jpeg_resync_to_restart;
    src->Pub.term_source = JpegTermSource;
    job.Info.src = &src->Pub;

    jpeg_read_header(&job.Info, TRUE);
    // Checked while only the header has been read, before jpeg_start_decompress and the pixel
    // allocation size their memory by it.
    if (!ImageSizeAcceptable(job.Info.image_width, job.Info.image_height)) return JpegFail(&job, "image size out of range");
    // YCbCr and RGB are delivered blue first. libjpeg turns YCCK into CMYK but not into RGB, so
    // four-component data is converted by hand below.
    switch (job.Info.jpeg_color_space) {
    case JCS_GRAYSCALE: job.Info.out_color_space = JCS_GRAYSCALE; break;
    case JCS_YCbCr:
    case JCS_RGB: job.Info.out_color_space = JCS_EXT_BGR; break;
    case JCS_CMYK:
    case JCS_YCCK: job.Info.out_color_space = JCS_CMYK; break;
    default: break;
    }
    jpeg_start_decompress(&job.Info);
    const int components = job.Info.output_components;
    if (components != 1 && components != 3 && components != 4) return JpegFail(&job, "unsupported number of components");
    const size_t width = job.Info.output_width, height = job.Info.output_height;
    // Rows are packed without padding, and CMYK is stored as three bytes: a width of 100 gives 100
    // for grey and 300 otherwise.
    const size_t pitch = width * (components == 1 ? 1 : 3);
    job.Pixels = static_cast<uint8_t *>(MV_ALLOC(pitch * height));
    if (job.Pixels == nullptr) return JpegFail(&job, "out of memory");
    if (components == 4) {
        job.Row = static_cast<uint8_t *>(MV_ALLOC(width * 4));
        if (job.Row == nullptr) return JpegFail(&job, "out of memory");
    }
    // jpeg_read_scanlines advances output_scanline by the rows it delivered, so a call that
    // returns fewer than asked needs no extra care.
    while (job.Info.output_scanline < job.Info.output_height) {
        const size_t y = job.Info.output_scanline;
        if (components == 4) {
            JSAMPROW row = job.Row;
            if (jpeg_read_scanlines(&job.Info, &row, 1) != 1) return JpegFail(&job, "scanline read failed");
            // c1..c4 as stored: blue = c3 x c4, green = c2 x c4, red = c1 x c4 (over 255).
            uint8_t *out = job.Pixels + y * pitch;
            for (size_t x = 0; x < width; x++) {
                const uint8_t *c = job.Row + 4 * x;
                // The values 100, 200, 50, 128 give blue 50 * 128 / 255 = 25, green 100 and red
                // 50. The products are computed as int, so they do not wrap at 8 bits.
                out[3 * x + 0] = uint8_t(c[2] * c[3] / 255);
                out[3 * x + 1] = uint8_t(c[1] * c[3] / 255);
                out[3 * x + 2] = uint8_t(c[0] * c[3] / 255);
            }
        } else {
            // Decode straight into the image, as many rows as the decoder hands out at once.
            JSAMPROW rows[16];
            const size_t want = job.Info.rec_outbuf_height < 16 ? size_t(job.Info.rec_outbuf_height) : 16;
            size_t count = 0;
            // The row list stops at the image's end: with height 10, y 8 and want 4, two rows are
            // passed.
            for (; count < want && y + count < height; count++) rows[count] = job.Pixels + (y + count) * pitch;
            if (jpeg_read_scanlines(&job.Info, rows, JDIMENSION(count)) == 0) return JpegFail(&job, "scanline read failed");
        }
    }
    // Data that ran out inside the image (rather than just before its end marker) is a cut file:
    // the entropy decoder warns when the data ends inside a scan, and a progressive image cut
    // between two scans lacks the last refinement of some coefficients.
    if (src->RanDry &&
        (job.Error.Pub.num_warnings > src->WarningsWhenDry || (job.Info.progressive_mode && !AllCoefficientsRefined(job.Info))))
        return JpegFail(&job, "the data ends inside the image");
    // This call can still jump, so Created and the job's pointers stay set until it has returned.
    jpeg_finish_decompress(&job.Info);
    jpeg_destroy_decompress(&job.Info);
    job.Created = 0;
    if (job.Row != nullptr) MV_FREE(job.Row);

    if (components == 1)
        SetupGreyPalette8Format(&image->Format);
    else
        SetupRGB8Format(&image->Format);
    image->Width = int32_t(width);
    image->Height = int32_t(height);
    image->Pitch = uint32_t(pitch);
    image->Pixels = job.Pixels;
    return ImageDecoded;
}

// ---- PNG ---------------------------------------------------------------------------------------------------

namespace {

struct PngJob {
    StreamData *Stream;
    int64_t Left;
    png_structp Png;
    png_infop Info;
    uint8_t *Pixels;
    png_bytep *Rows;
    char Message[128];
};

// libpng expects exactly length bytes or an error, as it has no notion of a short read. Left
// refuses a request beyond the stream's size before reading.
void PngRead(png_structp png, png_bytep data, png_size_t length) {
    PngJob *job = static_cast<PngJob *>(png_get_io_ptr(png));
    if (int64_t(length) > job->Left || !StreamReadExact(job->Stream, data, length)) png_error(png, "Read Error");
    job->Left -= int64_t(length);
}

// Must not return either. The message is copied, cut to 127 characters if need be, because the job
// outlives libpng's structures.
void PngError(png_structp png, png_const_charp message) {
    PngJob *job = static_cast<PngJob *>(png_get_error_ptr(png));
    snprintf(job->Message, sizeof(job->Message), "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

// Warnings are dropped without being counted, unlike for JPEG: a PNG fails on errors alone.
void PngWarning(png_structp, png_const_charp) {}

int PngFail(PngJob *job) {
    png_destroy_read_struct(&job->Png, job->Info != nullptr ? &job->Info : nullptr, nullptr);
    if (job->Pixels != nullptr) MV_FREE(job->Pixels);
    if (job->Rows != nullptr) MV_FREE(job->Rows);
    LogImageLibraryFailure(L"PNG", job->Message, LogImageFailure);
    return ImageBroken;
}

} // namespace

int LoadPngImage(StreamData *stream, BaseImage *image) {
    static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    uint8_t head[8];
    const int64_t size = StreamSize(stream);
    if (size < 8 || !StreamReadExact(stream, head, 8) || memcmp(head, Signature, 8) != 0) return ImageNotMine;
    // Rewound to the signature; this goes together with Left = size and with telling libpng below
    // that no signature bytes were consumed.
    stream->Ops.Seek(stream->Handle, 0, 0);

    PngJob job;
    memset(&job, 0, sizeof(job));
    PngJob *const volatile jp = &job;
    job.Stream = stream;
    job.Left = size;
    job.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
    if (job.Png == nullptr) {
        snprintf(job.Message, sizeof(job.Message), "out of memory");
        return PngFail(&job);
    }
    job.Info = png_create_info_struct(job.Png);
    if (job.Info == nullptr) {
        snprintf(job.Message, sizeof(job.Message), "out of memory");
        return PngFail(&job);
    }
    // Needs the read structure, hence its place after creation. From here on png_error, whether
    // called by libpng or below, lands in PngFail.
    if (setjmp(png_jmpbuf(job.Png))) return PngFail(jp);

    png_set_read_fn(job.Png, &job, PngRead);
    png_set_sig_bytes(job.Png, 0);
    // Must precede png_read_info, which applies the limits to the header.
    png_set_user_limits(job.Png, ImageMaxSide, ImageMaxSide);
    png_read_info(job.Png, job.Info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(job.Png, job.Info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    if (!ImageSizeAcceptable(width, height)) png_error(job.Png, "image size out of range");
    // Deflate packs at most 1032 bytes into one, so a file too small for its size is refused
    // before the pixels are allocated.
    const uint64_t rawBytes = (uint64_t(width) * png_get_channels(job.Png, job.Info) * uint64_t(depth) + 7) / 8 + 1;
    // A 1000 x 1000 RGB image at 8 bits has 3001 bytes a row, so a file below 2907 bytes is
    // refused.
    if (rawBytes * height / 1032 > uint64_t(size)) png_error(job.Png, "image size beyond what the data can hold");
    const bool trns = png_get_valid(job.Png, job.Info, PNG_INFO_tRNS) != 0;

    // Transforms: 8-bit samples, one byte per palette index or grey level, blue first. A tRNS
    // chunk of a grey or RGB image becomes an alpha channel, compared at the file's precision.
    png_set_strip_16(job.Png);
    int channels;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // Spreads packed indices without scaling them: the 4-bit pair 0xA3 becomes 10 and 3.
        png_set_packing(job.Png);
        channels = 1;
    } else if (colorType == PNG_COLOR_TYPE_GRAY && !trns) {
        // Grey levels, unlike indices, are scaled to the full range: a 4-bit 15 becomes 255.
        png_set_expand_gray_1_2_4_to_8(job.Png);
        channels = 1;
    } else {
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
            png_set_expand_gray_1_2_4_to_8(job.Png);
            png_set_gray_to_rgb(job.Png);
        }
        if (trns) png_set_tRNS_to_alpha(job.Png);
        png_set_bgr(job.Png);
        // Three channels are left for RGB without tRNS only; grey with alpha, grey or RGB with
        // tRNS, and RGBA all end up with four.
        channels = (colorType == PNG_COLOR_TYPE_RGB && !trns) ? 3 : 4;
    }
    // Requested before png_read_update_info, so that the passes of an interlaced file are merged
    // into full rows.
    png_set_interlace_handling(job.Png);
    png_read_update_info(job.Png, job.Info);
    const size_t rowBytes = png_get_rowbytes(job.Png, job.Info);
    // Confirms that the transforms gave the predicted layout before the buffer is sized and a
    // pixel format chosen from channels.
    if (rowBytes != size_t(width) * channels) png_error(job.Png, "unexpected row layout");

    job.Pixels = static_cast<uint8_t *>(MV_ALLOC(rowBytes * height));
    job.Rows = static_cast<png_bytep *>(MV_ALLOC(sizeof(png_bytep) * height));
    // Either block may be missing; PngFail frees the one that was obtained.
    if (job.Pixels == nullptr || job.Rows == nullptr) png_error(job.Png, "out of memory");
    for (png_uint_32 y = 0; y < height; y++) job.Rows[y] = job.Pixels + size_t(y) * rowBytes;
    png_read_image(job.Png, job.Rows);
    // Reads on to the end chunk, so a file cut after its pixels still fails.
    png_read_end(job.Png, nullptr);

    ColorFormat &format = image->Format;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        SetupPalette8Format(&format);
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(job.Png, job.Info, &palette, &count) && palette != nullptr) {
            if (count > 256) count = 256;
            for (int i = 0; i < count; i++) {
                format.Palette[i][0] = palette[i].blue;
                format.Palette[i][1] = palette[i].green;
                format.Palette[i][2] = palette[i].red;
                format.Palette[i][3] = 0;
            }
        }
        if (trns) {
            png_bytep alpha = nullptr;
            int alphaCount = 0;
            png_get_tRNS(job.Png, job.Info, &alpha, &alphaCount, nullptr);
            // tRNS may be shorter than the palette, and the remaining entries are opaque: with 3
            // alpha values, entries 3 to 255 get 255.
            for (int i = 0; i < 256; i++) format.Palette[i][3] = (alpha != nullptr && i < alphaCount) ? alpha[i] : 255;
            // Alpha is the fourth byte of an entry, the top 8 bits when it is read as a
            // little-endian 32-bit value.
            format.AlphaMask = 0xFF000000u;
            format.AlphaShift = 24;
            format.AlphaBits = 8;
            format.SpareMask = 0;
            format.SpareShift = format.SpareBits = 0;
        }
    } else if (channels == 1) {
        SetupGreyPalette8Format(&format);
    } else if (channels == 3) {
        SetupRGB8Format(&format);
    } else {
        SetupARGB8Format(&format);
    }
    // The palette and alpha pointers refer to libpng's own memory, so this must follow the copying
    // above.
    png_destroy_read_struct(&job.Png, &job.Info, nullptr);
    MV_FREE(job.Rows);
    image->Width = int32_t(width);
    image->Height = int32_t(height);
    image->Pitch = uint32_t(rowBytes);
    image->Pixels = job.Pixels;
    return ImageDecoded;
}

} // namespace Morva
