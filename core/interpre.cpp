// The main loop: fetch, decode the operands once, dispatch.
#include "extern.h"

// Dispatch index of an instruction: 2OP numbers 0x00-0x1f (long and
// variable form), VAR 0x20-0x3f, 1OP 0x40-0x4f, 0OP 0x50-0x5f, EXT 0x60-0x9f.
enum { OP_1OP = 0x40, OP_0OP = 0x50, OP_EXT = 0x60, OP_COUNT = 0xa0 };

#define a operand[0]
#define b operand[1]
#define c operand[2]
#define d operand[3]

// The opcode table: index, standard name, what the instruction does.
// Indexes not listed end the run with "Illegal operation".
#define OPCODES(X)                                                            \
    X(0x01, je,             compare_je(count, operand))                       \
    X(0x02, jl,             compare_jl(a, b))                                 \
    X(0x03, jg,             compare_jg(a, b))                                 \
    X(0x04, dec_chk,        decrement_check(a, b))                            \
    X(0x05, inc_chk,        increment_check(a, b))                            \
    X(0x06, jin,            compare_parent_object(a, b))                      \
    X(0x07, test,           test(a, b))                                       \
    X(0x08, or,             Or(a, b))                                         \
    X(0x09, and,            And(a, b))                                        \
    X(0x0a, test_attr,      test_attr(a, b))                                  \
    X(0x0b, set_attr,       set_attr(a, b))                                   \
    X(0x0c, clear_attr,     clear_attr(a, b))                                 \
    X(0x0d, store,          store_variable_checked(a, b))                     \
    X(0x0e, insert_obj,     insert_object(a, b))                              \
    X(0x0f, loadw,          load_word(a, b))                                  \
    X(0x10, loadb,          load_byte(a, b))                                  \
    X(0x11, get_prop,       load_property(a, b))                              \
    X(0x12, get_prop_addr,  load_property_address(a, b))                      \
    X(0x13, get_next_prop,  load_next_property(a, b))                         \
    X(0x14, add,            add(a, b))                                        \
    X(0x15, sub,            subtract(a, b))                                   \
    X(0x16, mul,            multiply(a, b))                                   \
    X(0x17, div,            divide(a, b))                                     \
    X(0x18, mod,            remainder(a, b))                                  \
    X(0x19, call_2s,        call(count, operand, CALL_STORE))                 \
    X(0x1a, call_2n,        call(count, operand, CALL_DISCARD))               \
    X(0x1b, set_colour,     set_colour_attribute(a, b))                       \
    X(0x1c, throw,          unwind(a, b))                                     \
    X(0x20, call_vs,        call(count, operand, CALL_STORE))                 \
    X(0x21, storew,         store_word(a, b, c))                              \
    X(0x22, storeb,         store_byte(a, b, c))                              \
    X(0x23, put_prop,       store_property(a, b, c))                          \
    X(0x24, sread,          read_line(count, operand))                        \
    X(0x25, print_char,     print_character(a))                               \
    X(0x26, print_num,      print_number(a))                                  \
    X(0x27, random,         vop_random(a))                                    \
    X(0x28, push,           push_var(a))                                      \
    X(0x29, pull,           pop_var(a))                                       \
    X(0x2a, split_window,   set_status_size(a))                               \
    X(0x2b, set_window,     select_window(a))                                 \
    X(0x2c, call_vs2,       call(count, operand, CALL_STORE))                 \
    X(0x2d, erase_window,   erase_window(a))                                  \
    X(0x2e, erase_line,     erase_line(a))                                    \
    X(0x2f, set_cursor,     set_cursor_position(a, b))                        \
    X(0x30, get_cursor,     get_cursor(a))                                    \
    X(0x31, set_text_style, set_video_attribute(a))                           \
    X(0x32, buffer_mode,    set_format_mode(a))                               \
    X(0x33, output_stream,  set_print_modes(a, b))                            \
    X(0x34, input_stream,   open_playback(a))                                 \
    X(0x35, sound_effect,   sound(count, operand))                            \
    X(0x36, read_char,      read_character(count, operand))                   \
    X(0x37, scan_table,     scan_data(count, operand))                        \
    X(0x38, not_v5,         Not(a))                                           \
    X(0x39, call_vn,        call(count, operand, CALL_DISCARD))               \
    X(0x3a, call_vn2,       call(count, operand, CALL_DISCARD))               \
    X(0x3b, tokenise,       tokenise(count, operand))                         \
    X(0x3c, encode_text,    encode(a, b, c, d))                               \
    X(0x3d, copy_table,     move_data(a, b, c))                               \
    X(0x3e, print_table,    print_window(count, operand))                     \
    X(0x3f, check_arg_count, check_argument(a))                               \
    X(0x40, jz,             compare_zero(a))                                  \
    X(0x41, get_sibling,    load_next_object(a))                              \
    X(0x42, get_child,      load_child_object(a))                             \
    X(0x43, get_parent,     load_parent_object(a))                            \
    X(0x44, get_prop_len,   load_property_length(a))                          \
    X(0x45, inc,            increment(a))                                     \
    X(0x46, dec,            decrement(a))                                     \
    X(0x47, print_addr,     print_offset(a))                                  \
    X(0x48, call_1s,        call(1, operand, CALL_STORE))                     \
    X(0x49, remove_obj,     remove_object(a))                                 \
    X(0x4a, print_obj,      print_object(a))                                  \
    X(0x4b, ret,            ret(a))                                           \
    X(0x4c, jump,           jump(a))                                          \
    X(0x4d, print_paddr,    print_address(a))                                 \
    X(0x4e, load,           load(a))                                          \
    X(0x4f, not_call_1n,    if (h_type < 5) Not(a); else call(1, operand, CALL_DISCARD)) \
    X(0x50, rtrue,          ret(1))                                           \
    X(0x51, rfalse,         ret(0))                                           \
    X(0x52, print,          print_literal())                                  \
    X(0x53, print_ret,      println_return())                                 \
    X(0x54, nop,            (void)0)                                          \
    X(0x55, save,           save())                                           \
    X(0x56, restore,        restore())                                        \
    X(0x57, restart,        restart())                                        \
    X(0x58, ret_popped,     ret(pop()))                                       \
    X(0x59, pop_catch,      get_fp())                                         \
    X(0x5a, quit,           quit())                                           \
    X(0x5b, new_line,       new_line())                                       \
    X(0x5c, show_status,    display_status_line())                            \
    X(0x5d, verify,         verify())                                         \
    X(0x5f, branch_true,    conditional_jump(1))                              \
    X(0x60, save_ext,       save())                                           \
    X(0x61, restore_ext,    restore())                                        \
    X(0x62, log_shift,      shift(a, b))                                      \
    X(0x63, art_shift,      arith_shift(a, b))                                \
    X(0x64, set_font,       set_font_attribute(a))                            \
    X(0x69, save_undo,      undo_save())                                      \
    X(0x6a, restore_undo,   undo_restore())

// Fills operand[] from the type bits, most significant pair first, up to
// the first omitted operand. Slots up to d read as 0 when not supplied.
static inline int decode_variable_operands(unsigned int types, int top_shift, zword_t *operand)
{
    int count = 0;
    a = b = c = d = 0;
    for (int bit = top_shift; bit >= 0; bit -= 2) {
        unsigned int type = (types >> bit) & 3;
        if (type == 3)
            break;
        operand[count++] = (zword_t)load_operand(type);
    }
    return count;
}

int interpret()
{
    zword_t operand[8];
    int count;
    unsigned int index;

    interpreter_status = 1;
    interpreter_state = 1;
    if (halt)
        return interpreter_status;

#if QUIB_COMPUTED_GOTO
    static const void *labels[OP_COUNT];
    if (labels[0] == nullptr) {
        for (auto &label : labels)
            label = &&op_illegal;
#define SET_LABEL(n, name, stmt) labels[n] = &&op_##name;
        OPCODES(SET_LABEL)
    }
#endif

    do {
        unsigned int opcode = read_code_byte();
        if (opcode < 0x80) {
            a = (zword_t)((opcode & 0x40) ? load_operand(2) : read_code_byte());
            b = (zword_t)((opcode & 0x20) ? load_operand(2) : read_code_byte());
            count = 2;
            index = opcode & 0x1f;
        } else if (opcode < 0xb0) {
            a = (zword_t)load_operand((opcode >> 4) & 3);
            count = 1;
            index = OP_1OP + (opcode & 0x0f);
        } else if (opcode < 0xc0) {
            count = 0;
            index = OP_0OP + (opcode & 0x0f);
            if (opcode == 0xbe && h_type >= 5) {
                index = OP_EXT + (read_code_byte() & 0x3f);
                count = decode_variable_operands(read_code_byte(), 6, operand);
            }
        } else {
            if (opcode == 0xec || opcode == 0xfa) {
                unsigned int types = read_code_byte() << 8;
                types |= read_code_byte();
                operand[4] = operand[5] = operand[6] = operand[7] = 0;
                count = decode_variable_operands(types, 14, operand);
            } else {
                count = decode_variable_operands(read_code_byte(), 6, operand);
            }
            index = opcode & 0x3f;
        }

#if QUIB_COMPUTED_GOTO
        goto *labels[index];
#define LABEL_CASE(n, name, stmt) op_##name: stmt; goto next;
        OPCODES(LABEL_CASE)
    op_illegal:
        fatal("Illegal operation");
    next:;
#else
        switch (index) {
#define SWITCH_CASE(n, name, stmt) case n: stmt; break;
            OPCODES(SWITCH_CASE)
        default:
            fatal("Illegal operation");
        }
#endif
    } while (interpreter_state == 1 && !halt);

    return interpreter_status;
}
