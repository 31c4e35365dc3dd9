<?xml version="1.0" encoding="UTF-8"?>
<!-- The menu of every page. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template name="menu">
<div class="menu">
<a href="index.xml" id="menuSites">Sites</a>
<a href="addOrvo.xml" id="menuAdd">Adicionar site</a>
<a href="groupsView.xml" id="menuGroups">Grupos</a>
<a href="startOrvos.xml" id="menuStart">Iniciar sites</a>
<a href="stopOrvos.xml" id="menuStop">Parar sites</a>
<a href="configView.xml" id="menuConfig">Configuração</a>
<a href="changePassword.xml" id="menuPassword">Senha</a>
<a href="resetServer.xml" id="menuReset">Parar gerenciador</a>
<a href="info.xml" id="menuInfo">Sobre</a>
<a href="ajuda.html" id="menuHelp"><img src="img/ajuda.png" alt=""/> Ajuda</a>
</div>
</xsl:template>
</xsl:stylesheet>
