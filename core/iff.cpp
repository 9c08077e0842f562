// IFF files over byte buffers: the FORM header and its chunks, read with
// every length checked against what the buffer and the FORM hold, and
// written into a buffer of fixed capacity. Blorb story files and Quetzal
// saves are read and written through these.
#include <cstring>

#include "extern.h"

unsigned long iff_get32(const zbyte_t *p)
{
    // Most significant byte first: 00 00 01 02 gives 258. The casts come before the shifts so that
    // a first byte of 0x80 or more does not reach an int's sign bit.
    return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
}

bool iff_is(const zbyte_t *p, const char *id)
{
    return memcmp(p, id, IFF_ID_SIZE) == 0;
}

// Sets *end, the offset just past the FORM, only when the result is IFF_OK; bytes of the file
// beyond it are tolerated.
int iff_form(const zbyte_t *header, unsigned long file_size, const char *type, unsigned long *end)
{
    if (file_size < IFF_FORM_HEADER)
        return IFF_SHORT;
    if (!iff_is(header, "FORM") || !iff_is(header + IFF_CHUNK_HEADER, type))
        return IFF_NOT_FORM;
    unsigned long length = iff_get32(header + IFF_ID_SIZE);
    // The length counts the form type, so a smaller one could not hold it.
    if (length < IFF_ID_SIZE)
        return IFF_DAMAGED;
    if (IFF_CHUNK_HEADER + length > file_size)
        return IFF_SHORT;
    *end = IFF_CHUNK_HEADER + length;
    return IFF_OK;
}

// header points at the chunk itself, while position and end are offsets in the file.
int iff_chunk_at(const zbyte_t *header, unsigned long position, unsigned long end, iff_chunk *chunk)
{
    if (position + IFF_CHUNK_HEADER > end)
        return IFF_SHORT;
    unsigned long length = iff_get32(header + IFF_ID_SIZE);
    // Subtracted from end, which the test above keeps from wrapping, so a huge length cannot wrap
    // a sum.
    if (length > end - position - IFF_CHUNK_HEADER)
        return IFF_SHORT;
    memcpy(chunk->id, header, IFF_ID_SIZE);
    chunk->id[IFF_ID_SIZE] = 0;
    chunk->data = position + IFF_CHUNK_HEADER;
    chunk->length = length;
    // The pad byte after odd data; a FORM that ends without it (its
    // writer forgot the pad) still ends there.
    chunk->next = chunk->data + length + (length & 1);
    // With data at 20 and length 5, next is 26; an end of 25 pulls it back to 25, where
    // iff_next_chunk answers IFF_END.
    if (chunk->next > end)
        chunk->next = end;
    return IFF_OK;
}

int iff_next_chunk(const zbyte_t *data, unsigned long end, unsigned long *position, iff_chunk *chunk)
{
    if (*position >= end)
        return IFF_END;
    int status = iff_chunk_at(data + *position, *position, end, chunk);
    // A failure leaves *position alone, so calling again would meet the same chunk.
    if (status == IFF_OK)
        *position = chunk->next;
    return status;
}

// ---------------------------------------------------------------- writing

static void put(iff_writer *w, const void *bytes, unsigned long n)
{
    // size never passes capacity, so the subtraction cannot wrap. Once set, overflow drops all
    // later writes, even ones that would fit.
    if (w->overflow || n > w->capacity - w->size) {
        w->overflow = 1;
        return;
    }
    memcpy(w->data + w->size, bytes, n);
    w->size += n;
}

static void patch32(iff_writer *w, unsigned long at, unsigned long value)
{
    if (w->overflow)
        return;
    zbyte_t *p = w->data + at;
    p[0] = (zbyte_t)(value >> 24);
    p[1] = (zbyte_t)(value >> 16);
    p[2] = (zbyte_t)(value >> 8);
    p[3] = (zbyte_t)value;
}

void iff_begin_form(iff_writer *w, zbyte_t *buffer, unsigned long capacity, const char *type)
{
    w->data = buffer;
    w->capacity = capacity;
    w->size = 0;
    w->chunk = 0;
    w->overflow = 0;
    static const zbyte_t no_length[4] = { 0, 0, 0, 0 };
    put(w, "FORM", IFF_ID_SIZE);
    put(w, no_length, sizeof no_length);
    put(w, type, IFF_ID_SIZE);
}

void iff_begin_chunk(iff_writer *w, const char *id)
{
    static const zbyte_t no_length[4] = { 0, 0, 0, 0 };
    // One start is remembered, so a chunk must be ended before the next begins.
    w->chunk = w->size;
    put(w, id, IFF_ID_SIZE);
    put(w, no_length, sizeof no_length);
}

void iff_put_byte(iff_writer *w, unsigned int value)
{
    zbyte_t b = (zbyte_t)value;
    put(w, &b, 1);
}

void iff_put_word(iff_writer *w, unsigned int value)
{
    zbyte_t b[2] = { (zbyte_t)(value >> 8), (zbyte_t)value };
    put(w, b, 2);
}

void iff_put_bytes(iff_writer *w, const zbyte_t *bytes, unsigned long n)
{
    put(w, bytes, n);
}

void iff_end_chunk(iff_writer *w)
{
    // After an overflow this may wrap, harmlessly: patch32 and put then do nothing.
    unsigned long length = w->size - w->chunk - IFF_CHUNK_HEADER;
    patch32(w, w->chunk + IFF_ID_SIZE, length);
    // The pad follows the patch and stays out of the chunk's length, though the FORM's length
    // counts it.
    if (length & 1)
        iff_put_byte(w, 0);
}

int iff_end_form(iff_writer *w)
{
    patch32(w, IFF_ID_SIZE, w->size - IFF_CHUNK_HEADER);
    return w->overflow ? 1 : 0;
}
