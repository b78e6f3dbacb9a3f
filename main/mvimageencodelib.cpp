// PNG and JPEG files written through libpng and libjpeg(-turbo) into memory. Their errors jump
// back here; the writer then releases the library state. Memory that ran out while the file grew
// is left to EncodeBaseImage to report.
#include "mvbaseimage.h"

#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace Morva {

namespace {

// ---- PNG ---------------------------------------------------------------------------------------------------

struct PngWriteJob {
    EncodedImage *Out;
    png_structp Png;
    png_infop Info;
    // Keeps the library's text from the moment of the error until PngWriteFail logs it after the
    // jump.
    char Message[128];
};

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    PngWriteJob *job = static_cast<PngWriteJob *>(png_get_io_ptr(png));
    // png_error does not return: it goes through PngWriteError back to the setjmp in
    // EncodePngImage. The text given here isn't logged, because Failed is already set.
    if (!AppendEncodedBytes(job->Out, data, length)) png_error(png, "out of memory");
}

// Memory needs no flushing, but the function has to exist: given null, libpng would use its
// default, which takes the io pointer for a FILE.
void PngFlush(png_structp) {}

void PngWriteError(png_structp png, png_const_charp message) {
    PngWriteJob *job = static_cast<PngWriteJob *>(png_get_error_ptr(png));
    // The message is copied before the jump, since it may lie in a stack frame that the jump
    // discards. An error handler must not return to libpng.
    snprintf(job->Message, sizeof(job->Message), "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void PngWriteWarning(png_structp, png_const_charp) {}

int PngWriteFail(PngWriteJob *job) {
    // Also serves a failed setup, where Png or Info is still null.
    png_destroy_write_struct(&job->Png, job->Info != nullptr ? &job->Info : nullptr);
    if (!job->Out->Failed) LogImageLibraryFailure(L"PNG", job->Message, LogImageSaveFailure);
    return -1;
}

// ---- JPEG --------------------------------------------------------------------------------------------------

constexpr size_t JpegChunkBytes = 16384;

struct JpegWriteJob {
    // Must stay the first member: JobOf turns the library's pointer to this struct into a pointer
    // to the whole job.
    jpeg_compress_struct Info;
    jpeg_error_mgr Error;
    jpeg_destination_mgr Destination;
    jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    EncodedImage *Out;
    JOCTET Chunk[JpegChunkBytes];
    // Set once jpeg_create_compress has returned, so that JpegWriteFail destroys only a compressor
    // that was fully set up.
    int Created;
};

JpegWriteJob *JobOf(j_common_ptr info) { return reinterpret_cast<JpegWriteJob *>(info); }

void JpegWriteErrorExit(j_common_ptr info) {
    JpegWriteJob *job = JobOf(info);
    (*info->err->format_message)(info, job->Message);
    // libjpeg requires error_exit not to return, so control goes back to the setjmp in
    // EncodeJpegImage.
    longjmp(job->Jump, 1);
}

void JpegWriteMessage(j_common_ptr) {}

void JpegInitDestination(j_compress_ptr info) {
    JpegWriteJob *job = JobOf(reinterpret_cast<j_common_ptr>(info));
    job->Destination.next_output_byte = job->Chunk;
    job->Destination.free_in_buffer = JpegChunkBytes;
}

boolean JpegEmptyBuffer(j_compress_ptr info) {
    JpegWriteJob *job = JobOf(reinterpret_cast<j_common_ptr>(info));
    // libjpeg calls this when the chunk is full and expects the whole buffer to be written,
    // whatever free_in_buffer says at that moment. Pointer and count are then reset for the next
    // chunk.
    if (!AppendEncodedBytes(job->Out, job->Chunk, JpegChunkBytes)) ERREXIT(info, JERR_OUT_OF_MEMORY);
    job->Destination.next_output_byte = job->Chunk;
    job->Destination.free_in_buffer = JpegChunkBytes;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr info) {
    JpegWriteJob *job = JobOf(reinterpret_cast<j_common_ptr>(info));
    // The last chunk is usually only partly filled: with 10000 bytes still free, 16384 - 10000 =
    // 6384 are written.
    if (!AppendEncodedBytes(job->Out, job->Chunk, JpegChunkBytes - job->Destination.free_in_buffer))
        ERREXIT(info, JERR_OUT_OF_MEMORY);
}

int JpegWriteFail(JpegWriteJob *job) {
    if (job->Created) jpeg_destroy_compress(&job->Info);
    if (!job->Out->Failed) LogImageLibraryFailure(L"JPEG", job->Message, LogImageSaveFailure);
    // The job is freed last, because the message and the library state are inside it.
    MV_FREE(job);
    return -1;
}

} // namespace

// 8-bit RGB, or RGBA when a pixel is not opaque; rows go in as they are (blue first, alpha or the
// spare byte last).
int EncodePngImage(const BaseImage *argb, bool opaque, EncodedImage *out) {
    PngWriteJob job;
    memset(&job, 0, sizeof(job));
    // After a longjmp a local changed since the setjmp may have lost its value unless it is
    // volatile. The failure path therefore reaches the job through this pointer.
    PngWriteJob *const volatile jp = &job;
    job.Out = out;
    job.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, PngWriteError, PngWriteWarning);
    if (job.Png != nullptr) job.Info = png_create_info_struct(job.Png);
    if (job.Png == nullptr || job.Info == nullptr) {
        snprintf(job.Message, sizeof(job.Message), "out of memory");
        return PngWriteFail(&job);
    }
    // Errors in the calls below come back here as a nonzero result. The jump buffer is inside the
    // PNG struct, so the struct has to exist first.
    if (setjmp(png_jmpbuf(job.Png))) return PngWriteFail(jp);
    png_set_write_fn(job.Png, &job, PngWrite, PngFlush);
    png_set_IHDR(job.Png, job.Info, png_uint_32(argb->Width), png_uint_32(argb->Height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job.Png, job.Info);
    png_set_bgr(job.Png);
    // Drops the fourth byte of each pixel, so that four-byte rows can feed a three-channel file.
    // It follows png_write_info because libpng checks the colour type it has recorded for the
    // file.
    if (opaque) png_set_filler(job.Png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < argb->Height; y++)
        png_write_row(job.Png, static_cast<png_const_bytep>(argb->Pixels) + size_t(y) * argb->Pitch);
    png_write_end(job.Png, nullptr);
    png_destroy_write_struct(&job.Png, &job.Info);
    return 0;
}

// Baseline JPEG in YCbCr; from quality 90 on the colour is kept at full resolution (4:4:4),
// below it halved both ways as libjpeg chooses by default. Alpha is dropped.
int EncodeJpegImage(const BaseImage *argb, int quality, EncodedImage *out) {
    // The job holds the output chunk: on the heap, not the stack.
    JpegWriteJob *job = static_cast<JpegWriteJob *>(MV_CALLOC(sizeof(JpegWriteJob)));
    if (job == nullptr) {
        // Marks the shortage as out of memory, which EncodeBaseImage then reports.
        out->Failed = 1;
        return -1;
    }
    JpegWriteJob *const volatile jp = job;
    job->Out = out;
    // jpeg_std_error fills in every handler, so the two replacements must follow it. Handlers and
    // setjmp both come before jpeg_create_compress, which can itself raise an error.
    job->Info.err = jpeg_std_error(&job->Error);
    job->Error.error_exit = JpegWriteErrorExit;
    job->Error.output_message = JpegWriteMessage;
    if (setjmp(job->Jump)) return JpegWriteFail(jp);
    jpeg_create_compress(&job->Info);
    job->Created = 1;
    job->Destination.init_destination = JpegInitDestination;
    job->Destination.empty_output_buffer = JpegEmptyBuffer;
    job->Destination.term_destination = JpegTermDestination;
    job->Info.dest = &job->Destination;
    job->Info.image_width = JDIMENSION(argb->Width);
    job->Info.image_height = JDIMENSION(argb->Height);
    job->Info.input_components = 4;
    // Four bytes per pixel with the last one ignored, an extension of libjpeg-turbo. It has to be
    // set before jpeg_set_defaults, which derives the file's colour space from it.
    job->Info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&job->Info);
    jpeg_set_quality(&job->Info, quality, TRUE);
    // Component 0 is the luminance, which the defaults sample 2x2 against 1x1 for the colour.
    // Setting it to 1x1 makes all three equal, and this must follow jpeg_set_defaults.
    if (quality >= 90) {
        job->Info.comp_info[0].h_samp_factor = 1;
        job->Info.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&job->Info, TRUE);
    // The library advances next_scanline itself, so it serves both as loop counter and as row
    // index.
    while (job->Info.next_scanline < job->Info.image_height) {
        JSAMPROW row = static_cast<JSAMPROW>(argb->Pixels) + size_t(job->Info.next_scanline) * argb->Pitch;
        jpeg_write_scanlines(&job->Info, &row, 1);
    }
    // Finishing calls JpegTermDestination, which writes the last chunk, so it must precede the
    // destroy call.
    jpeg_finish_compress(&job->Info);
    jpeg_destroy_compress(&job->Info);
    MV_FREE(job);
    return 0;
}

} // namespace Morva
