# The resources of a module as objdump -p lists them: one line TYPE/NAME/LANGUAGE SIZE per
# resource, for comparing two modules whatever their directory's offsets.
/The .rsrc Resource Directory section/ { inside = 1; next }
inside && /^$/ { inside = 0 }
inside && /Entry:/ {
  match($0, /^[0-9a-f]+ +/)
  level = (RLENGTH - 6) / 2   # 3 blanks for a type, 5 for a name, 7 for a language
  key = $0
  if (key ~ /Entry: ID:/) { sub(/.*Entry: ID: /, "", key); sub(/,.*/, "", key) }
  else { sub(/.*\]: /, "", key); sub(/, Value:.*/, "", key) }
  path[level] = key
}
inside && /Leaf:/ {
  size = $0; sub(/.*Size: /, "", size); sub(/,.*/, "", size)
  print path[0] "/" path[1] "/" path[2] " " size
}
