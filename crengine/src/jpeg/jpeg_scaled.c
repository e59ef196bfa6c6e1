/* Scaled JPEG decoding for picture fitting: decodes at the smallest DCT
 * scale that keeps 1.5 times the resolution the box needs, turns the
 * picture upright by its Exif orientation, and answers 32-bit pixels
 * (bytes blue, green, red, 0). A corrupt file fails rather than decoding
 * with warnings. */
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>
#include <string.h>
#include <sys/stat.h>

#include "crengine_shim.h"
#include "mu.h"

/* Holds everything one decode acquires, so that a failure can release it from a single place.
   decode_scaled allocates it zeroed, reads the header, chooses a scale from the size and
   orientation found there, then decodes row by row. libjpeg's errors and warnings reach fail
   through client_data and jump to the error label, where a field still null or zero means there is
   nothing to release. */
typedef struct decode_ctx {
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr jerr;
    jmp_buf jump;
    FILE* file;
    unsigned char* out;
    unsigned char* row;
    int created;
} decode_ctx;

/* libjpeg requires that error_exit does not return, so this jumps to the setjmp in decode_scaled,
   whose frame must still be live. */
static void fail(j_common_ptr cinfo) {
    decode_ctx* c = (decode_ctx*)cinfo->client_data;
    longjmp(c->jump, 1);
}

static void message(j_common_ptr cinfo, int level) {
    /* Traces are ignored; a warning means damaged data, which fails. */
    if (level < 0) fail(cinfo);
}

static unsigned rd16(const unsigned char* p, int le) {
    return le ? (unsigned)(p[0] | (p[1] << 8)) : (unsigned)((p[0] << 8) | p[1]);
}
static uint32_t rd32(const unsigned char* p, int le) {
    return le ? ((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24))
              : (((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3]);
}

/* Answers the first valid orientation in the saved APP1 markers, or 1 (upright) when there is
   none. A malformed Exif block is passed over, not treated as an error. */
static int exif_orientation(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        /* 14 is the 6-byte Exif signature plus the 8-byte TIFF header, so the fixed reads below
           stay inside the marker. */
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14) continue;
        if (memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        const unsigned char* tiff = m->data + 6;
        size_t n = m->data_length - 6;
        int le;
        if (tiff[0] == 'I' && tiff[1] == 'I' && rd16(tiff + 2, 1) == 42)
            le = 1;
        else if (tiff[0] == 'M' && tiff[1] == 'M' && rd16(tiff + 2, 0) == 42)
            le = 0;
        else
            continue;
        uint32_t ifd = rd32(tiff + 4, le);
        /* The sum is made in 64 bits so that a huge offset cannot wrap. Once it passes, p starts
           no greater than n, which keeps the unsigned n - p below from wrapping. */
        if ((uint64_t)ifd + 2 > n) continue;
        unsigned entries = rd16(tiff + ifd, le);
        size_t p = (size_t)ifd + 2;
        for (unsigned k = 0; k < entries && n - p >= 12; k++, p += 12) {
            const unsigned char* e = tiff + p;
            /* Tag 0x0112 is the orientation and type 3 a 16-bit number; a single one is stored in
               the entry itself, at byte 8. */
            if (rd16(e, le) != 0x0112 || rd16(e + 2, le) != 3 || rd32(e + 4, le) != 1) continue;
            unsigned v = rd16(e + 8, le);
            if (v >= 1 && v <= 8) return (int)v;
        }
    }
    return 1;
}

static unsigned char* decode_scaled(const char* path, int box_width, int box_height, int* width, int* height,
                                    int* orientation) {
    *width = -1;
    *height = 0;
    *orientation = 1;
    volatile int box_w = box_width, box_h = box_height;
    decode_ctx* c = calloc(1, sizeof *c);
    if (!c) return NULL;
    c->cinfo.err = jpeg_std_error(&c->jerr);
    c->jerr.error_exit = fail;
    c->jerr.emit_message = message;
    c->cinfo.client_data = c;
    /* c is not reassigned after this point and the file and buffers hang off it on the heap, so
       the error path sees their current values after a longjmp. */
    if (setjmp(c->jump)) goto error;
    if (!path) goto error;
    c->file = fopen(path, "rb");
    if (!c->file) goto error;
    struct stat st;
    if (fstat(fileno(c->file), &st) != 0 || st.st_size < 1 || st.st_size > 33554432) goto error;

    jpeg_CreateDecompress(&c->cinfo, 62, sizeof(struct jpeg_decompress_struct));
    c->created = 1;
    jpeg_stdio_src(&c->cinfo, c->file);
    /* Must come before jpeg_read_header: libjpeg drops APP1 unless told to keep it, and
       exif_orientation would find nothing. */
    jpeg_save_markers(&c->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&c->cinfo, TRUE);

    int orient = exif_orientation(&c->cinfo);
    *orientation = orient;
    /* Orientations 5 to 8 exchange rows and columns, so the box is turned to match the stored
       axes. */
    if (orient >= 5) {
        int t = box_w;
        box_w = box_h;
        box_h = t;
    }
    const unsigned W = c->cinfo.image_width, H = c->cinfo.image_height;
    if (orvell_picture_refused(W, H, NULL, 0)) goto error;
    J_COLOR_SPACE cs = c->cinfo.jpeg_color_space;
    /* Other colour spaces, such as CMYK, answer null with width 0 instead of -1. */
    if (cs != JCS_GRAYSCALE && cs != JCS_RGB && cs != JCS_YCbCr) {
        *width = 0;
        goto error;
    }
    double fw = (double)box_w / W, fh = (double)box_h / H;
    double f = fw < fh ? fw : fh;
    long tw = (long)(W * f), th = (long)(H * f);
    if (tw < 1) tw = 1;
    if (th < 1) th = 1;
    unsigned R = 1;
    /* The last divisor that passes is the largest. For 4000x3000 in a 1000x1000 box the target is
       1000x750: halving gives 2000x1500, enough for 1.5 times, while a quarter gives 1000x750, too
       little, so R is 2. A picture smaller than the box stays at 1. */
    for (unsigned r = 2; r <= 8; r *= 2) {
        unsigned long cw = (W + r - 1) / r, ch = (H + r - 1) / r;
        if (2 * cw >= 3 * (unsigned long)tw && 2 * ch >= 3 * (unsigned long)th) R = r;
    }
    c->cinfo.scale_num = 1;
    c->cinfo.scale_denom = R;
    c->cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&c->cinfo);
    const unsigned ow = c->cinfo.output_width, oh = c->cinfo.output_height;
    /* The output may take at most 16 MiB, which 2048x2048 fills exactly. */
    if (ow == 0 || oh == 0 || (uint64_t)ow * oh * 4 > 16777216ull) {
        *width = orient == 1 ? 0 : -1;
        goto error;
    }
    c->out = malloc((size_t)ow * oh * 4);
    c->row = malloc((size_t)ow * 4);
    if (!c->out || !c->row) goto error;
    const unsigned uw = orient >= 5 ? oh : ow; /* upright width */
    while (c->cinfo.output_scanline < oh) {
        unsigned y = c->cinfo.output_scanline;
        JSAMPROW rows[1];
        /* An upright picture is decoded straight into place; otherwise the row is buffered and its
           pixels scattered. */
        rows[0] = orient == 1 ? c->out + (size_t)y * ow * 4 : c->row;
        if (jpeg_read_scanlines(&c->cinfo, rows, 1) != 1) goto error;
        if (orient == 1) {
            unsigned char* p = rows[0];
            for (unsigned x = 0; x < ow; x++) p[x * 4 + 3] = 0;
            continue;
        }
        for (unsigned x = 0; x < ow; x++) {
            unsigned ur, uc;
            /* ur and uc are the upright row and column. With orientation 6 and a stored 4x3
               picture, uw is 3 and the first pixel goes to row 0, column 2, the top right corner. */
            switch (orient) {
                case 2:
                    ur = y;
                    uc = ow - 1 - x;
                    break;
                case 3:
                    ur = oh - 1 - y;
                    uc = ow - 1 - x;
                    break;
                case 4:
                    ur = oh - 1 - y;
                    uc = x;
                    break;
                case 5:
                    ur = x;
                    uc = y;
                    break;
                case 6:
                    ur = x;
                    uc = oh - 1 - y;
                    break;
                case 7:
                    ur = ow - 1 - x;
                    uc = oh - 1 - y;
                    break;
                default:
                    ur = ow - 1 - x;
                    uc = y;
                    break; /* 8 */
            }
            unsigned char* d = c->out + ((size_t)ur * uw + uc) * 4;
            memcpy(d, c->row + (size_t)x * 4, 3);
            d[3] = 0;
        }
    }
    /* This can still jump to error, so out stays in c until it has returned; only then does the
       buffer pass to the caller. */
    jpeg_finish_decompress(&c->cinfo);
    jpeg_destroy_decompress(&c->cinfo);
    fclose(c->file);
    free(c->row);
    unsigned char* result = c->out;
    free(c);
    *width = orient >= 5 ? (int)oh : (int)ow;
    *height = orient >= 5 ? (int)ow : (int)oh;
    return result;

error:
    if (c->created) jpeg_destroy_decompress(&c->cinfo);
    if (c->file) fclose(c->file);
    free(c->row);
    free(c->out);
    free(c);
    return NULL;
}

unsigned char* orvell_jpeg_scaled(const char* path, int box_width, int box_height, int* width, int* height,
                                  int* orientation) {
    return decode_scaled(path, box_width, box_height, width, height, orientation);
}
