// Raw HTML in an answer is shown as the characters the assistant wrote, never parsed as markup.
interface MarkdownNode {
  type: string;
  value?: string;
  children?: MarkdownNode[];
}

function walk(node: MarkdownNode): void {
  if (node.type === 'html') {
    node.type = 'text';
  }
  node.children?.forEach(walk);
}

export default function remarkRawHtmlAsText() {
  return (tree: MarkdownNode) => walk(tree);
}
