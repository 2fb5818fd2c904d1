# Reads a Floorlock.dll linked for MSVC's ABI, and its object files, with llvm-readobj, and
# fails unless the module shows the host exactly its binary interface:
# - the export directory names the module Floorlock.dll and holds exports, getPlugin, deleteMe
#   and the base class's members in MSVC decoration, nothing else;
# - the 64-byte record `exports`: 95, its four texts (the source file as the build named it,
#   "Floorlock", the description, the version), 1, and the addresses of getPlugin and deleteMe;
# - the exported base vtable's two slots are the exported onLoad and onUnload;
# - in the objects, the base vtable and Floorlock's own hold two slots each (no destructor):
#   the base's two hooks, and Floorlock's onLoad then the base's onUnload.
#   cmake -DREADOBJ=llvm-readobj -DMODULE=Floorlock.dll -DOBJECTS=a.obj;b.obj
#         -DSOURCE_FILE=path -DVERSION_TEXT=1.0 -DDISPLAY_TEXT=text -P CheckMsvcAbi.cmake
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../modules/ModuleExportRules.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/helpers/ToolOutput.cmake")

floorlock_tool_output(dump "${MODULE}" "${READOBJ}" --file-headers --sections --coff-exports)

function(hex_field text name out)
    if(NOT text MATCHES "${name}: (0x[0-9A-Fa-f]+)")
        message(FATAL_ERROR "no ${name} in what ${READOBJ} printed of ${MODULE}")
    endif()
    math(EXPR value "${CMAKE_MATCH_1}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

hex_field("${dump}" "ImageBase" image_base)
hex_field("${dump}" "ExportTableRVA" export_directory)

# The sections, to find where an address of the image lies in the file.
string(REGEX MATCHALL "VirtualAddress: 0x[0-9A-F]+\n +RawDataSize: [0-9]+\n +PointerToRawData: 0x[0-9A-F]+"
       sections "${dump}")
function(file_offset rva out)
    foreach(section IN LISTS sections)
        string(REGEX MATCH "VirtualAddress: (0x[0-9A-F]+)\n +RawDataSize: ([0-9]+)\n +PointerToRawData: (0x[0-9A-F]+)"
               unused "${section}")
        math(EXPR start "${CMAKE_MATCH_1}")
        math(EXPR end "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")
        if(rva GREATER_EQUAL start AND rva LESS end)
            math(EXPR offset "${CMAKE_MATCH_3} + ${rva} - ${start}")
            set(${out} "${offset}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "${MODULE}: the address ${rva} lies in no section of the file")
endfunction()

# `size` bytes at an address of the image, as hex digits, two a byte.
function(read_at rva size out)
    file_offset("${rva}" offset)
    file(READ "${MODULE}" bytes OFFSET "${offset}" LIMIT "${size}" HEX)
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# The little-endian number in `count` bytes from byte `at` of hex digits.
function(number_in bytes at count out)
    set(digits "")
    math(EXPR last "${at} + ${count} - 1")
    foreach(index RANGE ${last} ${at} -1)
        math(EXPR position "${index} * 2")
        string(SUBSTRING "${bytes}" ${position} 2 byte)
        string(APPEND digits "${byte}")
    endforeach()
    math(EXPR value "0x${digits}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The zero-terminated text at an address of the image, as hex digits.
function(text_at rva out)
    read_at("${rva}" 512 bytes)
    set(text "")
    string(LENGTH "${bytes}" length)
    foreach(position RANGE 0 ${length} 2)
        string(SUBSTRING "${bytes}" ${position} 2 byte)
        if(byte STREQUAL "00" OR byte STREQUAL "")
            set(${out} "${text}" PARENT_SCOPE)
            return()
        endif()
        string(APPEND text "${byte}")
    endforeach()
    message(FATAL_ERROR "${MODULE}: no text ends within 512 bytes of ${rva}")
endfunction()

# The export directory's own name of the module.
read_at("${export_directory}" 40 directory)
number_in("${directory}" 12 4 name_rva)
text_at("${name_rva}" module_name)
string(HEX "Floorlock.dll" expected_name)
if(NOT module_name STREQUAL expected_name)
    message(FATAL_ERROR "the export directory does not name the module Floorlock.dll")
endif()

# The exported names and where each lies.
string(REGEX MATCHALL "Name: [^\n]*\n +RVA: 0x[0-9A-F]+" entries "${dump}")
set(names "")
foreach(entry IN LISTS entries)
    string(REGEX MATCH "Name: ([^\n]*)\n +RVA: (0x[0-9A-F]+)" unused "${entry}")
    set(name "${CMAKE_MATCH_1}")
    math(EXPR rva "${CMAKE_MATCH_2}")
    if(name STREQUAL "" AND rva EQUAL 0)
        continue()  # an unused ordinal
    elseif(name STREQUAL "")
        message(FATAL_ERROR "${MODULE} exports something by ordinal only, at ${rva}")
    endif()
    list(APPEND names "${name}")
    string(MD5 key "${name}")
    set(rva_${key} "${rva}")
endforeach()
floorlock_check_msvc_module_exports("${MODULE}" "${names}" FALSE)

function(rva_of name out)
    string(MD5 key "${name}")
    set(${out} "${rva_${key}}" PARENT_SCOPE)
endfunction()
function(expect_number what actual expected)
    if(NOT actual EQUAL expected)
        message(FATAL_ERROR "${MODULE}: ${what} is ${actual}, not ${expected}")
    endif()
endfunction()

# The record, slot by slot.
rva_of("exports" record_rva)
read_at("${record_rva}" 64 record)
number_in("${record}" 0 4 sdk_version)
expect_number("the record's sdkVersion" "${sdk_version}" 95)
number_in("${record}" 40 4 type_flags)
expect_number("the record's typeFlags" "${type_flags}" 1)
foreach(padding IN ITEMS 4 44)
    number_in("${record}" ${padding} 4 zero)
    expect_number("the record's alignment bytes at ${padding}" "${zero}" 0)
endforeach()
# A Windows build names the source file with backslashes, which SOURCE_FILE gives as '/'.
string(REPLACE "/" "\\" source_file "${SOURCE_FILE}")
foreach(slot IN ITEMS "8|${source_file}" "16|Floorlock" "24|${DISPLAY_TEXT}" "32|${VERSION_TEXT}")
    string(REPLACE "|" ";" slot "${slot}")
    list(GET slot 0 at)
    list(GET slot 1 expected_text)
    number_in("${record}" ${at} 8 address)
    math(EXPR rva "${address} - ${image_base}")
    text_at("${rva}" text)
    string(HEX "${expected_text}" expected_hex)
    if(NOT text STREQUAL expected_hex)
        message(FATAL_ERROR "${MODULE}: the record's text at ${at} is not \"${expected_text}\"")
    endif()
endforeach()
# Each "OFFSET|NAME": the 8 bytes at the offset hold the address of that exported function.
function(expect_function_slots bytes what)
    foreach(slot IN LISTS ARGN)
        string(REPLACE "|" ";" slot "${slot}")
        list(GET slot 0 at)
        list(GET slot 1 function)
        number_in("${bytes}" ${at} 8 address)
        rva_of("${function}" function_rva)
        math(EXPR expected_address "${image_base} + ${function_rva}")
        expect_number("${what}'s slot at ${at} (${function})" "${address}" "${expected_address}")
    endforeach()
endfunction()
expect_function_slots("${record}" "the record" "48|getPlugin" "56|deleteMe")

# The exported base vtable: its first slot, where the exported address points, is onLoad.
set(on_load "${floorlock_msvc_base_on_load}")
set(on_unload "${floorlock_msvc_base_on_unload}")
set(base_vtable "${floorlock_msvc_base_vtable}")
rva_of("${base_vtable}" vtable_rva)
read_at("${vtable_rva}" 16 slots)
expect_function_slots("${slots}" "the base vtable" "0|${on_load}" "8|${on_unload}")

# The vtables as the compiler laid them out: in MSVC's ABI the table's symbol lies one word into
# its section, after the pointer to the type's locator, and every further word is a slot.
function(regex_escape text out)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" escaped "${text}")
    set(${out} "${escaped}" PARENT_SCOPE)
endfunction()
function(check_vtable symbol expected_slots)
    regex_escape("${symbol}" pattern)
    foreach(object IN LISTS OBJECTS)
        execute_process(COMMAND "${READOBJ}" --sections --symbols --relocations "${object}"
                        OUTPUT_VARIABLE listing RESULT_VARIABLE status)
        if(NOT status EQUAL 0 OR NOT listing MATCHES "Name: ${pattern}\n +Value: ([0-9]+)\n +Section: [^\n]*\\(([0-9]+)\\)")
            continue()
        endif()
        set(value "${CMAKE_MATCH_1}")
        set(section "${CMAKE_MATCH_2}")
        if(NOT listing MATCHES "Number: ${section}\n[^}]*RawDataSize: ([0-9]+)")
            message(FATAL_ERROR "${object}: no section ${section} for ${symbol}")
        endif()
        math(EXPR slots "(${CMAKE_MATCH_1} - ${value}) / 8")
        list(LENGTH expected_slots count)
        expect_number("${symbol}: the number of slots" "${slots}" "${count}")
        if(NOT listing MATCHES "Section \\(${section}\\) [^{]*{([^}]*)}")
            message(FATAL_ERROR "${object}: no relocations for the section of ${symbol}")
        endif()
        set(relocations "${CMAKE_MATCH_1}")
        set(at ${value})
        foreach(function IN LISTS expected_slots)
            math(EXPR offset "${at}" OUTPUT_FORMAT HEXADECIMAL)
            string(TOUPPER "${offset}" offset)
            string(REPLACE "0X" "0x" offset "${offset}")
            regex_escape("${function}" function_pattern)
            if(NOT relocations MATCHES "${offset} IMAGE_REL_AMD64_ADDR64 ${function_pattern} ")
                message(FATAL_ERROR "${symbol}: the slot at ${offset} is not ${function}")
            endif()
            math(EXPR at "${at} + 8")
        endforeach()
        message(STATUS "${symbol}: ${count} slots, ${expected_slots}")
        return()
    endforeach()
    message(FATAL_ERROR "no object of the module defines ${symbol}")
endfunction()
check_vtable("${base_vtable}" "${on_load};${on_unload}")
check_vtable("??_7Floorlock@@6B@" "?onLoad@Floorlock@@UEAAXXZ;${on_unload}")

message(STATUS "${MODULE}: its three names and the base class's members in MSVC decoration, the "
               "record, and two-slot vtables")
