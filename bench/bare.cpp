// bare: the benchmark's yardstick. Each job calls the codec libraries directly, the fastest
// straightforward way, with no pipeline around them: no colour management, no metadata, no
// resampler (the resized jobs use JPEG DCT scaling only, which gives their exact target size).
//
//   bare JOB INPUT OUTPUT      JOB is J1..J6, as in bench/run.sh
//
// Built on demand by the bench's CMake: cmake --build build --target bench_bare (build/bin/bare).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

namespace {

const char *in_path, *out_path;
int out_created; /* a failure removes the partial output, and only ours */

void die(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "bare: %s: ", in_path);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    if (out_created)
        remove(out_path);
    exit(1);
}

FILE* open_file(const char* path, const char* mode)
{
    FILE* f = fopen(path, mode);
    if (!f)
        die("cannot open %s", path);
    if (*mode == 'w')
        out_created = 1;
    return f;
}

void close_output(FILE* f)
{
    if (ferror(f) | fclose(f))
        die("cannot write %s", out_path);
}

template <typename T = unsigned char> T* alloc(size_t n)
{
    T* p = static_cast<T*>(malloc(n * sizeof(T)));
    if (!p)
        die("out of memory");
    return p;
}

/* A bare image: 8-bit interleaved samples. */
typedef struct {
    int w, h, channels;
    size_t stride;
    unsigned char* px;
} image;

/* ---- JPEG ---- */

void jpeg_fail(j_common_ptr c)
{
    char msg[JMSG_LENGTH_MAX];
    c->err->format_message(c, msg);
    die("%s", msg);
}

/* Starts decoding INPUT to RGB at 1/denom scale; the caller reads the scanlines. */
void jpeg_open(struct jpeg_decompress_struct* d, struct jpeg_error_mgr* err, FILE* f, unsigned denom)
{
    d->err = jpeg_std_error(err);
    err->error_exit = jpeg_fail;
    jpeg_create_decompress(d);
    jpeg_stdio_src(d, f);
    jpeg_read_header(d, TRUE);
    d->out_color_space = JCS_RGB;
    d->scale_num = 1;
    d->scale_denom = denom;
    jpeg_start_decompress(d);
}

image jpeg_read(unsigned denom)
{
    struct jpeg_decompress_struct d;
    struct jpeg_error_mgr err;
    FILE* f = open_file(in_path, "rb");
    jpeg_open(&d, &err, f, denom);
    image im = {(int)d.output_width, (int)d.output_height, 3, (size_t)d.output_width * 3, NULL};
    im.px = alloc(im.stride * im.h);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = im.px + d.output_scanline * im.stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(f);
    return im;
}

void jpeg_start(struct jpeg_compress_struct* c, struct jpeg_error_mgr* err, FILE* f, int w, int h, int quality,
                int full_chroma)
{
    c->err = jpeg_std_error(err);
    err->error_exit = jpeg_fail;
    jpeg_create_compress(c);
    jpeg_stdio_dest(c, f);
    c->image_width = w;
    c->image_height = h;
    c->input_components = 3;
    c->in_color_space = JCS_RGB;
    jpeg_set_defaults(c); /* 4:2:0 */
    jpeg_set_quality(c, quality, TRUE);
    if (full_chroma)
        c->comp_info[0].h_samp_factor = c->comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(c, TRUE);
}

void jpeg_write(const image* im, int quality, int full_chroma)
{
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr err;
    FILE* f = open_file(out_path, "wb");
    jpeg_start(&c, &err, f, im->w, im->h, quality, full_chroma);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = im->px + c.next_scanline * im->stride;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    close_output(f);
}

/* J2: decode at 1/2 and encode, one scanline at a time. */
void jpeg_half_to_jpeg(int quality)
{
    struct jpeg_decompress_struct d;
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr derr, cerr;
    FILE *in = open_file(in_path, "rb"), *out = open_file(out_path, "wb");
    jpeg_open(&d, &derr, in, 2);
    jpeg_start(&c, &cerr, out, d.output_width, d.output_height, quality, 0);
    JSAMPROW row = alloc((size_t)d.output_width * 3);
    while (d.output_scanline < d.output_height) {
        jpeg_read_scanlines(&d, &row, 1);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_finish_compress(&c);
    jpeg_destroy_decompress(&d);
    jpeg_destroy_compress(&c);
    free(row);
    fclose(in);
    close_output(out);
}

/* ---- PNG ---- */

void png_fail(png_structp p, png_const_charp msg)
{
    (void)p;
    die("%s", msg);
}

/* J1: decode and write PNG one scanline at a time, libpng's default compression and filters. */
void jpeg_to_png(void)
{
    struct jpeg_decompress_struct d;
    struct jpeg_error_mgr err;
    FILE *in = open_file(in_path, "rb"), *out = open_file(out_path, "wb");
    jpeg_open(&d, &err, in, 1);
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, png_fail, NULL);
    png_infop info = png_create_info_struct(p);
    if (!p || !info)
        die("out of memory");
    png_init_io(p, out);
    png_set_IHDR(p, info, d.output_width, d.output_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    JSAMPROW row = alloc((size_t)d.output_width * 3);
    while (d.output_scanline < d.output_height) {
        jpeg_read_scanlines(&d, &row, 1);
        png_write_row(p, row);
    }
    png_write_end(p, NULL);
    png_destroy_write_struct(&p, &info);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    free(row);
    fclose(in);
    close_output(out);
}

/* Reads any PNG as 8-bit RGB or RGBA. */
image png_read(void)
{
    FILE* f = open_file(in_path, "rb");
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, png_fail, NULL);
    png_infop info = png_create_info_struct(p);
    if (!p || !info)
        die("out of memory");
    png_init_io(p, f);
    png_read_info(p, info);
    png_set_expand(p); /* palette to RGB, low gray depths to 8 bits, tRNS to alpha */
    png_set_strip_16(p);
    png_set_gray_to_rgb(p);
    png_set_interlace_handling(p);
    png_read_update_info(p, info);
    image im = {(int)png_get_image_width(p, info), (int)png_get_image_height(p, info), png_get_channels(p, info),
                png_get_rowbytes(p, info), NULL};
    if (im.channels != 3 && im.channels != 4)
        die("unexpected PNG layout");
    im.px = alloc(im.stride * im.h);
    png_bytepp rows = alloc<png_bytep>(im.h);
    for (int y = 0; y < im.h; y++)
        rows[y] = im.px + y * im.stride;
    png_read_image(p, rows);
    png_read_end(p, NULL);
    png_destroy_read_struct(&p, &info, NULL);
    free(rows);
    fclose(f);
    return im;
}

/* ---- WEBP ---- */

/* The jobs' WebP quality 80 is libwebp's 90 in norvale, whose scale matches JPEG's look
 * (imaging/direct/WebpWriter.cpp): the yardstick makes the same file, as libwebp's 90 costs about
 * a fifth more than its 80. Peers pass 80 on to libwebp as it is. */
constexpr float kWebpQuality80 = 90;

void webp_write(const image* im, float quality)
{
    uint8_t* data;
    size_t n = im->channels == 4 ? WebPEncodeRGBA(im->px, im->w, im->h, (int)im->stride, quality, &data)
                                 : WebPEncodeRGB(im->px, im->w, im->h, (int)im->stride, quality, &data);
    if (!n)
        die("WebP encoding failed");
    FILE* f = open_file(out_path, "wb");
    fwrite(data, 1, n, f);
    WebPFree(data);
    close_output(f);
}

/* ---- HEIF ---- */

void heif_check(struct heif_error e)
{
    if (e.code != heif_error_Ok)
        die("%s", e.message);
}

void heic_to_jpeg(int quality)
{
    struct heif_context* ctx = heif_context_alloc();
    struct heif_image_handle* h;
    struct heif_image* img;
    heif_check(heif_context_read_from_file(ctx, in_path, NULL));
    heif_check(heif_context_get_primary_image_handle(ctx, &h));
    heif_check(heif_decode_image(h, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGB, NULL));
    int stride;
    const uint8_t* px = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
    image im = {heif_image_get_width(img, heif_channel_interleaved),
                heif_image_get_height(img, heif_channel_interleaved), 3, (size_t)stride, (unsigned char*)px};
    jpeg_write(&im, quality, 0); /* 4:2:0, the sampling of the HEIC, which norvale keeps */
    heif_image_release(img);
    heif_image_handle_release(h);
    heif_context_free(ctx);
}

/* ---- TIFF ---- */

/* J6: 16-bit contiguous RGB(A) scanlines, scaled to 8 bits with rounding, encoded as they come. */
void tiff16_to_jpeg(int quality)
{
    TIFF* t = TIFFOpen(in_path, "r");
    if (!t)
        die("cannot read TIFF");
    uint32_t w, h;
    uint16_t bps, spp, planar;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (bps != 16 || spp < 3 || planar != PLANARCONFIG_CONTIG)
        die("not a contiguous 16-bit RGB TIFF");
    uint16_t* src = alloc<uint16_t>(TIFFScanlineSize(t) / 2);
    unsigned char* row = alloc((size_t)w * 3);
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr err;
    FILE* out = open_file(out_path, "wb");
    jpeg_start(&c, &err, out, w, h, quality, 1);
    for (uint32_t y = 0; y < h; y++) {
        if (TIFFReadScanline(t, src, y, 0) < 0)
            die("cannot read row %u", y);
        for (uint32_t x = 0; x < w; x++)
            for (int k = 0; k < 3; k++)
                row[x * 3 + k] = ((uint32_t)src[x * spp + k] * 255 + 32767) / 65535;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    free(src);
    free(row);
    TIFFClose(t);
    close_output(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: bare J1..J6 INPUT OUTPUT\n");
        return 2;
    }
    const char* job = argv[1];
    in_path = argv[2];
    out_path = argv[3];
    image im;
    if (!strcmp(job, "J1")) { /* JPEG -> PNG */
        jpeg_to_png();
    } else if (!strcmp(job, "J2")) { /* JPEG -> JPEG at 50 %, quality 85 */
        jpeg_half_to_jpeg(85);
    } else if (!strcmp(job, "J3")) { /* PNG -> WEBP, quality 80 */
        im = png_read();
        webp_write(&im, kWebpQuality80);
        free(im.px);
    } else if (!strcmp(job, "J4")) { /* HEIC -> JPEG, quality 90, 4:2:0 */
        heic_to_jpeg(90);
    } else if (!strcmp(job, "J5")) { /* JPEG -> WEBP at 25 %, quality 80 */
        im = jpeg_read(4);
        webp_write(&im, kWebpQuality80);
        free(im.px);
    } else if (!strcmp(job, "J6")) { /* 16-bit TIFF -> JPEG, quality 90, 4:4:4 */
        tiff16_to_jpeg(90);
    } else {
        fprintf(stderr, "bare: unknown job %s\n", job);
        return 2;
    }
    return 0;
}
