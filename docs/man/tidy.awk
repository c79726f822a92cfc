# Tidies what scdoc writes, so that the page passes `mandoc -T lint` and groff's warnings: drops
# the paragraph breaks where no paragraph follows (before a heading, the end of an indented block
# or another break) or where one has just begun (after a heading), and writes the arrows and the
# multiplication sign as roff's own glyphs, which every output device has.
{
  gsub(/↑/, "\\(ua"); gsub(/↓/, "\\(da"); gsub(/←/, "\\(<-"); gsub(/→/, "\\(->")
  gsub(/×/, "\\(mu")
  line[n++] = $0
}
END {
  for (i = 0; i < n; i++) {
    if (line[i] == ".P") {
      before = i > 0 ? line[i - 1] : ""
      after = i + 1 < n ? line[i + 1] : ".SH"
      if (before ~ /^\.(TH|SH|SS)( |$)/ || after ~ /^\.(SH|SS|P|RE)( |$)/) continue
    }
    print line[i]
  }
}
