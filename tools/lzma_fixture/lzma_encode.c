/* Host-side encoder of ".lzma" test streams: 5 property bytes, the unpacked size as u64
   little-endian (all 0xFF with --unknown-size), then the LZMA stream. Streams through files,
   so large inputs need little memory. */
#include "LzmaEnc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Encodes one file into a 13-byte header followed by an LZMA stream. main reads the options,
   measures the input and writes the header itself; LzmaEnc_Encode then pulls the input through
   ReadIn and pushes its output through WriteOut. The encoder's memory comes from Alloc and Free by
   way of g_alloc. */
static void *Alloc(void *p, size_t size) { (void)p; return malloc(size); }
static void Free(void *p, void *address) { (void)p; free(address); }
static ISzAlloc g_alloc = {Alloc, Free};

/* vt must stay the first member: the encoder hands back its address, and the callbacks cast that
   to the whole struct. */
typedef struct { ISeqInStream vt; FILE *file; } FileIn;
typedef struct { ISeqOutStream vt; FILE *file; } FileOut;

/* *size is the room in buf on entry and the number of bytes read on return; 0 with SZ_OK means the
   end of the input. */
static SRes ReadIn(void *p, void *buf, size_t *size)
{
    FileIn *in = (FileIn *)p;
    *size = fread(buf, 1, *size, in->file);
    return ferror(in->file) ? SZ_ERROR_READ : SZ_OK;
}

/* A result below size tells the encoder that the write failed. */
static size_t WriteOut(void *p, const void *buf, size_t size)
{
    FileOut *out = (FileOut *)p;
    return fwrite(buf, 1, size, out->file);
}

static int Usage(void)
{
    fprintf(stderr, "usage: lzma_encode [--marker] [--unknown-size] [--dict BYTES] [--level N] IN OUT\n");
    return 2;
}

int main(int argc, char **argv)
{
    int marker = 0, unknownSize = 0, level = 5, i;
    unsigned long dict = 1UL << 20;
    const char *inPath = NULL, *outPath = NULL;
    for (i = 1; i < argc; ++i) {
        /* --unknown-size turns the end mark on as well, because without a size in the header that
           mark is what tells a decoder where to stop. */
        if (strcmp(argv[i], "--marker") == 0) marker = 1;
        else if (strcmp(argv[i], "--unknown-size") == 0) unknownSize = marker = 1;
        else if (strcmp(argv[i], "--dict") == 0 && i + 1 < argc) dict = strtoul(argv[++i], NULL, 0);
        else if (strcmp(argv[i], "--level") == 0 && i + 1 < argc) level = atoi(argv[++i]);
        else if (!inPath) inPath = argv[i];
        else if (!outPath) outPath = argv[i];
        else return Usage();
    }
    if (!inPath || !outPath) return Usage();

    FileIn in = {{ReadIn}, fopen(inPath, "rb")};
    FileOut out = {{WriteOut}, fopen(outPath, "wb")};
    if (!in.file || !out.file) { fprintf(stderr, "lzma_encode: cannot open files\n"); return 1; }
    fseek(in.file, 0, SEEK_END);
    unsigned long long size = (unsigned long long)ftell(in.file);
    /* Back to the start, or the encoder would find no input. */
    fseek(in.file, 0, SEEK_SET);

    CLzmaEncHandle enc = LzmaEnc_Create(&g_alloc);
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    props.dictSize = (UInt32)dict;
    props.writeEndMark = (unsigned)marker;
    props.numThreads = 1;
    Byte header[13];
    /* On entry the room offered for the properties; with the 8 size bytes they fill the 13-byte
       header. */
    SizeT propsSize = 5;
    if (LzmaEnc_SetProps(enc, &props) != SZ_OK || LzmaEnc_WriteProperties(enc, header, &propsSize) != SZ_OK) {
        fprintf(stderr, "lzma_encode: bad properties\n");
        return 1;
    }
    /* The encoder may shrink the dictionary to the input size: write exactly what was asked. */
    for (i = 0; i < 4; ++i) header[1 + i] = (Byte)(dict >> (8 * i));
    /* Lowest byte first: a size of 300 (0x12C) gives 2C 01 and six zero bytes. */
    for (i = 0; i < 8; ++i) header[5 + i] = unknownSize ? 0xFF : (Byte)(size >> (8 * i));
    fwrite(header, 1, sizeof(header), out.file);
    SRes res = LzmaEnc_Encode(enc, &out.vt, &in.vt, NULL, &g_alloc, &g_alloc);
    LzmaEnc_Destroy(enc, &g_alloc, &g_alloc);
    fclose(in.file);
    /* fclose is checked because buffered output may fail only when it is flushed. It stands first
       in the test, so the file is closed even when encoding failed. */
    if (fclose(out.file) != 0 || res != SZ_OK) { fprintf(stderr, "lzma_encode: encoding failed (%d)\n", res); return 1; }
    return 0;
}
