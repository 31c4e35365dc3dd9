<?xml version="1.0" encoding="UTF-8"?>
<!-- Adding or renaming a group. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<!-- No maxlength on a name: a browser would cut a longer one without a word; the server refuses a name beyond 200 characters and says why. -->
<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
<xsl:if test="Config/Redirect and Config/Ok = 'Ok'"><meta http-equiv="refresh" content="0; url={Config/Redirect}"/></xsl:if>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Grupo</h1>
<xsl:choose>
<xsl:when test="Config/Ok = 'Ok'"><p id="Ok">Gravado.</p><p><a href="{Config/Redirect}">Continuar</a></p></xsl:when>
<xsl:otherwise>
<xsl:if test="Config/Errors = 1"><p class="error" id="Errors"><xsl:choose><xsl:when test="Config/ErrorText"><xsl:value-of select="Config/ErrorText"/></xsl:when><xsl:otherwise>Nome de grupo recusado.</xsl:otherwise></xsl:choose></p></xsl:if>
<form method="post" action="groupEdit.xml">
<input type="hidden" name="Id" value="{Config/EditId}"/>
<table class="form">
<tr><td>Nome</td><td><input type="text" name="Nome" id="Nome" value="{Config/EditName}"/><br/><small class="hint" id="NameHint">1 a 200 caracteres</small></td></tr>
</table>
<input type="submit" class="button" name="btn_save" id="btn_save" value="Gravar"/>
</form>
<xsl:if test="Config/Grupos"><table class="list" id="groups">
<tr><th>Id</th><th>Nome</th><th>Ações</th></tr>
<xsl:for-each select="Config/Grupos/Grupo">
<tr><td><xsl:value-of select="Id"/></td><td><xsl:value-of select="Nome"/></td>
<td class="actions">
<form method="get" action="groupEdit.xml" class="inline"><input type="hidden" name="EditId" value="{Id}"/><input type="hidden" name="EditName" value="{Nome}"/><input type="submit" class="button" value="Renomear"/></form>
<form method="get" action="groupRemove.xml" class="inline"><input type="hidden" name="EditId" value="{Id}"/><input type="hidden" name="EditName" value="{Nome}"/><input type="submit" class="button" value="Remover"/></form>
</td></tr>
</xsl:for-each>
</table></xsl:if>
</xsl:otherwise>
</xsl:choose>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
